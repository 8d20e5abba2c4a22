/*
 * Turns a quick play choice into its launch placeholder and text, tests version ids against the
 * exclusions, and keeps the player identity consistent. The setters write UUID and username
 * together and then empty the online fields, so a token does not outlive the identity it came
 * with. An install whose identity is incomplete goes through host_uuid and set_auth_offline_uuid
 * before anything else.
 */
#include "moj/installer.hpp"

#include <string>

#include "base/error.hpp"

namespace qls::moj {

namespace {

// 8df5a464-38de-11ec-aa66-3fd636ee2ed7: the namespace of host-derived identities.
constexpr Uuid kHostNamespace(Uuid::Bytes{0x8d, 0xf5, 0xa4, 0x64, 0x38, 0xde, 0x11, 0xec, 0xaa, 0x66, 0x3f, 0xd6,
                                          0x36, 0xee, 0x2e, 0xd7});

}  // namespace

std::string_view QuickPlay::placeholder() const noexcept {
    // Indexed by the variant's index, so the order must stay that of the alternatives in
    // QuickPlay::value.
    static constexpr std::string_view names[] = {"quickPlayPath", "quickPlaySingleplayer", "quickPlayMultiplayer",
                                                  "quickPlayRealms"};
    return names[value.index()];
}

std::string QuickPlay::placeholder_value() const {
    if (const auto* p = get_if<Path>()) return base::display_path(p->path);
    if (const auto* s = get_if<Singleplayer>()) return s->world;
    if (const auto* m = get_if<Multiplayer>()) return m->host + ":" + std::to_string(m->port);
    return std::get<Realms>(value).realm;
}

bool FetchExclude::matches(std::string_view version) const {
    if (std::holds_alternative<All>(value)) return true;
    if (const auto* e = std::get_if<Exact>(&value)) return e->id == version;
    return std::get<Regex>(value).regex.search(version);
}

bool is_fetch_excluded(const std::vector<FetchExclude>& excludes, std::string_view version) {
    for (const FetchExclude& e : excludes)
        if (e.matches(version)) return true;
    return false;
}

std::string_view cut_username(std::string_view name) {
    if (name.size() <= max_username_bytes) return name;
    // name[end] is the first byte cut off. With 15 ASCII bytes and then a two-byte character,
    // name[16] is a continuation byte, so end drops to 15 and the whole character goes.
    std::size_t end = max_username_bytes;
    // Back up over continuation bytes so a multi-byte character is never split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

Uuid offline_uuid(std::string_view name) {
    std::string text = "OfflinePlayer:";
    text += name;
    return Uuid::md5_name(text);
}

Uuid host_uuid(std::string_view host_name) { return Uuid::v5(kHostNamespace, host_name); }

Installer::Installer(Root root_) : base(std::string()), root(std::move(root_)) {}

void Installer::set_auth_offline_uuid(const Uuid& id) {
    uuid = id;
    // The eight characters before the first hyphen.
    username = id.hyphenated().substr(0, 8);
    clear_online_auth();
}

void Installer::set_auth_offline_username(std::string_view name) {
    username.assign(cut_username(name));
    // Hashed from the stored, already cut name, so the UUID matches the username the game is
    // given.
    uuid = offline_uuid(username);
    clear_online_auth();
}

void Installer::set_auth_offline(const Uuid& id, std::string_view name) {
    uuid = id;
    username.assign(cut_username(name));
    clear_online_auth();
}

void Installer::clear_online_auth() {
    user_type.clear();
    access_token.clear();
    xuid.clear();
}

}  // namespace qls::moj

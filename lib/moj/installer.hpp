#pragma once
// moj::Installer: the base installer plus what is particular to the game vendor's versions
// (the version selector, the player identity, quick play, resolution, demo and disable
// switches, fetch exclusions and the legacy fixes). Plain data that callers fill before an
// install; the identity setters keep the identity fields consistent.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/installer.hpp"
#include "core/expected.hpp"
#include "moj/error.hpp"
#include "moj/event.hpp"
#include "core/regex.hpp"
#include "core/uuid.hpp"

namespace qls::moj {

// The version to install.
struct Root {
    struct Release {};   // the manifest's latest release
    struct Snapshot {};  // the manifest's latest snapshot
    struct Name {        // a version id, used as it stands
        std::string id;
        bool operator==(const Name&) const = default;
    };
    std::variant<Release, Snapshot, Name> value;

    static Root release() { return {Release{}}; }
    static Root snapshot() { return {Snapshot{}}; }
    static Root name(std::string id) { return {Name{std::move(id)}}; }

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

// What the game joins once started; the variant's index is the kind (0-3).
struct QuickPlay {
    struct Path {
        std::filesystem::path path;
    };
    struct Singleplayer {
        std::string world;
    };
    struct Multiplayer {
        std::string host;
        std::uint16_t port = 0;
    };
    struct Realms {
        std::string realm;
    };
    std::variant<Path, Singleplayer, Multiplayer, Realms> value;

    std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(value.index()); }
    // The one launch-argument placeholder of this kind, e.g. "quickPlayMultiplayer".
    std::string_view placeholder() const noexcept;
    // What replaces it: the path's display text, the world name, "host:port" or the realm id.
    std::string placeholder_value() const;

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

// Versions whose metadata is not checked against the manifest (nor fetched from it).
struct FetchExclude {
    struct All {};
    struct Exact {
        std::string id;  // compared byte for byte
    };
    struct Regex {
        qls::Regex regex;  // matches anywhere unless anchored
    };
    std::variant<All, Exact, Regex> value;

    static FetchExclude all() { return {All{}}; }
    static FetchExclude exact(std::string id) { return {Exact{std::move(id)}}; }
    static FetchExclude regex(qls::Regex regex) { return {Regex{std::move(regex)}}; }

    bool matches(std::string_view version) const;
};

// Whether any exclusion of the list matches the version id.
bool is_fetch_excluded(const std::vector<FetchExclude>& excludes, std::string_view version);

// Player names are kept to this many bytes.
inline constexpr std::size_t max_username_bytes = 16;

// The longest prefix of `name` of at most 16 bytes that ends on a UTF-8 character boundary.
std::string_view cut_username(std::string_view name);

// The offline player UUID: MD5 of "OfflinePlayer:" + name, marked version 3.
Uuid offline_uuid(std::string_view name);

// The identity used when none is given: the version 5 UUID of the host name's UTF-8 bytes
// under this program's own namespace.
Uuid host_uuid(std::string_view host_name);

struct Installer {
    // The base part for the default main directory with an empty root version id (install
    // sets it) and every other field at its default.
    explicit Installer(Root root);

    // uuid = the given one; username = its first 8 hex digits; user type, access token and
    // xuid emptied; client id kept.
    void set_auth_offline_uuid(const Uuid& uuid);
    // username = the name cut to 16 bytes (on a character boundary); uuid = its offline
    // UUID; the online fields emptied.
    void set_auth_offline_username(std::string_view name);
    // Both given: the name cut as above; the online fields emptied.
    void set_auth_offline(const Uuid& uuid, std::string_view name);
    // Empties user type, access token and xuid.
    void clear_online_auth();
    // A nil UUID or an empty name: install then fills in the host-based identity.
    bool identity_complete() const { return !uuid.is_nil() && !username.empty(); }

    // Resolves the root, runs the base install with this layer's handler in between and
    // returns the launch description with identity, quick play, resolution and legacy fixes.
    expected<base::Game, Error> install(Handler& handler);

    base::Installer base;
    std::vector<FetchExclude> fetch_exclude;
    std::string user_type;     // ${user_type}: "msa" for a signed-in account
    std::string username;      // ${auth_player_name}
    std::string access_token;  // game-services token of a signed-in account
    std::string xuid;          // Xbox user id of a signed-in account
    std::string client_id;     // ${clientid}
    std::optional<std::string> fix_lwjgl;  // LWJGL version to force
    Root root;
    std::optional<QuickPlay> quick_play;
    Uuid uuid;  // nil: unset
    std::optional<std::pair<std::uint16_t, std::uint16_t>> resolution;  // width, height
    bool demo = false;
    bool disable_multiplayer = false;
    bool disable_chat = false;
    bool fix_legacy_quick_play = true;
    bool fix_legacy_proxy = true;
    bool fix_legacy_merge_sort = true;
    bool fix_legacy_resolution = true;
    bool fix_broken_authlib = true;
};

}  // namespace qls::moj

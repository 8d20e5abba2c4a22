/*
 * Fills the remaining placeholders of a launch description and appends the arguments that old
 * versions need. Quick play and resolution follow one pattern: replace the placeholder and note
 * whether it occurred, and if not, append legacy arguments or send a warning. The proxy and merge
 * sort fixes depend instead on the id of the topmost version in the hierarchy. Everything works in
 * place on the JVM and game argument lists, and each fix is reported right after it is applied.
 */
#include "moj/launch_completion.hpp"

#include <array>
#include <string>
#include <vector>

#include "base/placeholders.hpp"
#include "core/endpoints.hpp"

namespace qls::moj {

namespace {

// Replaces placeholders in the JVM arguments, then the game arguments.
void replace_in_both(base::Game& game, const base::PlaceholderLookup& lookup) {
    base::replace_placeholders(game.jvm_args, lookup);
    base::replace_placeholders(game.game_args, lookup);
}

void replace_in_both(base::Game& game, const base::PlaceholderValues& values) {
    base::replace_placeholders(game.jvm_args, values);
    base::replace_placeholders(game.game_args, values);
}

void replace_identity(const Installer& in, base::Game& game) {
    const std::string uuid = in.uuid.simple();
    base::PlaceholderValues values;
    values.set("auth_player_name", in.username);
    values.set("auth_uuid", uuid);
    values.set("auth_access_token", in.access_token);
    values.set("auth_xuid", in.xuid);
    // Without a token the session is empty too; with token T and UUID text U it reads "token:T:U".
    values.set("auth_session", in.access_token.empty() ? std::string() : "token:" + in.access_token + ":" + uuid);
    values.set("user_type", in.user_type);
    values.set("user_properties", "{}");
    values.set("clientid", in.client_id);
    replace_in_both(game, values);
}

void apply_quick_play(const Installer& in, base::Game& game, Handler& handler) {
    if (!in.quick_play) return;
    const QuickPlay& qp = *in.quick_play;
    // The lookup below returns views into this string, so it has to live until both argument lists
    // are done.
    const std::string value = qp.placeholder_value();
    bool found = false;
    replace_in_both(game, [&](std::string_view name) -> std::optional<std::string_view> {
        // Declines other names, leaving them out of this replacement, and so found tells whether
        // the version itself mentions this kind of quick play.
        if (name != qp.placeholder()) return std::nullopt;
        found = true;
        return std::string_view(value);
    });
    if (found) return;
    const auto* mp = qp.get_if<QuickPlay::Multiplayer>();
    // Only a multiplayer target has an older form. Host "localhost" with port 25565 becomes
    // --server localhost --port 25565; the other kinds end in the warning, as does multiplayer
    // with the fix switched off.
    if (in.fix_legacy_quick_play && mp) {
        game.game_args.insert(game.game_args.end(), {"--server", mp->host, "--port", std::to_string(mp->port)});
        handler.on_event(Event(FixedLegacyQuickPlay{}));
    } else {
        handler.on_event(Event(WarnUnsupportedQuickPlay{}));
    }
}

void apply_resolution(const Installer& in, base::Game& game, Handler& handler) {
    if (!in.resolution) return;
    const std::string width = std::to_string(in.resolution->first);
    const std::string height = std::to_string(in.resolution->second);
    // One flag serves both dimensions: a version that mentions just one of them counts as
    // supporting a resolution and gets no extra arguments.
    bool found = false;
    replace_in_both(game, [&](std::string_view name) -> std::optional<std::string_view> {
        if (name == "resolution_width") {
            found = true;
            return std::string_view(width);
        }
        if (name == "resolution_height") {
            found = true;
            return std::string_view(height);
        }
        return std::nullopt;
    });
    if (found) return;
    if (in.fix_legacy_resolution) {
        game.game_args.insert(game.game_args.end(), {"--width", width, "--height", height});
        handler.on_event(Event(FixedLegacyResolution{}));
    } else {
        handler.on_event(Event(WarnUnsupportedResolution{}));
    }
}

}  // namespace

std::optional<std::uint16_t> legacy_proxy_port(std::string_view id) {
    constexpr std::array<std::string_view, 5> exact = {"1.0", "1.1", "1.3", "1.4", "1.5"};
    for (std::string_view e : exact)
        if (id == e) return 11707;
    // The trailing dot keeps newer releases out: "1.2.5" matches "1.2.", while "1.20.1" does not.
    for (std::string_view prefix : {"1.2.", "1.3.", "1.4.", "1.5."})
        if (id.starts_with(prefix)) return 11707;
    if (id == "13w16a" || id == "13w16b") return 11707;
    // The narrower alpha prefixes must be tested before the general "a1.". So "a1.0.4" gives 80,
    // "a1.1.2" gives 11702, and "a1.2.6" and "b1.7.3" both give 11705.
    if (id.starts_with("a1.0.")) return 80;
    if (id.starts_with("a1.1.")) return 11702;
    if (id.starts_with("a1.") || id.starts_with("b1.")) return 11705;
    return std::nullopt;
}

bool needs_legacy_merge_sort(std::string_view id) { return id.starts_with("a1.") || id.starts_with("b1."); }

void complete_launch(const Installer& in, std::string_view root_parent_id, base::Game& game, Handler& handler) {
    replace_identity(in, game);
    apply_quick_play(in, game, handler);
    if (in.fix_legacy_proxy) {
        // An empty id, as when no hierarchy was recorded, matches none of the rules, so neither
        // this fix nor the merge sort one applies.
        if (auto port = legacy_proxy_port(root_parent_id)) {
            game.jvm_args.push_back("-Dhttp.proxyHost=" + std::string(legacy_proxy_host));
            game.jvm_args.push_back("-Dhttp.proxyPort=" + std::to_string(*port));
            handler.on_event(Event(FixedLegacyProxy{legacy_proxy_host, *port}));
        }
    }
    if (in.fix_legacy_merge_sort && needs_legacy_merge_sort(root_parent_id)) {
        game.jvm_args.push_back("-Djava.util.Arrays.useLegacyMergeSort=true");
        handler.on_event(Event(FixedLegacyMergeSort{}));
    }
    apply_resolution(in, game, handler);
    if (in.disable_multiplayer) game.game_args.push_back("--disableMultiplayer");
    if (in.disable_chat) game.game_args.push_back("--disableChat");
}

}  // namespace qls::moj

/*
 * Runs the start command from the chosen version to the end of the game. The kind of version picks
 * the branch in main, which asks the manifest for an id only where the user left it open. The
 * Mojang path then builds an installer, applies the options, installs, and passes the resulting
 * game to the shared launch step. Failures are reported where they occur and come back as exit
 * code 1, so callers must not report them again.
 */
#include "start/start_command.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "cmd/log_base_error.hpp"
#include "cmd/log_error.hpp"
#include "start/cli_handler.hpp"
#include "start/launch.hpp"
#include "start/mojang_manifest.hpp"

namespace qls::start {

namespace {

// The latest release (or snapshot) id named by the version manifest; absent after the
// failure was reported.
std::optional<std::string> latest_id(cmd::Cli& cli, bool snapshot) {
    auto manifest = load_mojang_manifest(cli.out);
    if (!manifest) {
        cmd::log_base_error(cli, manifest.error());
        return std::nullopt;
    }
    // The manifest is freed on return, so the id leaves as a string of its own.
    return snapshot ? (*manifest)->latest.snapshot : (*manifest)->latest.release;
}

}  // namespace

int launch_installed(cmd::Cli& cli, const parse::StartArgs& args, const moj::Installer& installer, base::Game game) {
    LaunchSettings settings;
    settings.extra_jvm_args = args.jvm_arg;
    settings.dry = args.dry;
    // Taken from the installer, not from the arguments, because an online login puts the token and
    // the uuid there. The uuid is passed in its simple() form.
    settings.hidden = identity_secrets(installer.access_token, installer.uuid.simple());
    // Holds `cli` by reference, which is sound because run_game is called before this function
    // returns.
    settings.report_error = [&cli](output::Output&, const AnyError& error) { cmd::log_error(cli, error, false, true); };
    return run_game(cli.out, std::move(game), settings);
}

int start_mojang(moj::Root root, cmd::Cli& cli, const parse::StartArgs& args) {
    moj::Installer installer(std::move(root));
    // The options have to be in place before install() below. The failure has already been
    // reported, so only the exit code is left to give.
    if (!apply_start_args(installer, cli, args)) return 1;
    CliHandler handler(cli.out, args);
    auto game = installer.install(static_cast<moj::Handler&>(handler));
    if (!game) {
        cmd::log_base_error(cli, game.error());
        return 1;
    }
    return launch_installed(cli, args, installer, std::move(*game));
}

int main(cmd::Cli& cli, const parse::StartArgs& args) {
    return std::visit(
        [&](const auto& v) -> int {
            using V = std::decay_t<decltype(v)>;
            using SV = parse::StartVersion;
            if constexpr (std::is_same_v<V, SV::Mojang>) {
                return start_mojang(moj::Root::name(v.id), cli, args);
            } else if constexpr (std::is_same_v<V, SV::Release> || std::is_same_v<V, SV::Snapshot>) {
                // One branch serves both kinds; the alternative's type decides which id is read,
                // so Snapshot passes true and Release passes false.
                std::optional<std::string> id = latest_id(cli, std::is_same_v<V, SV::Snapshot>);
                if (!id) return 1;
                return start_mojang(moj::Root::name(std::move(*id)), cli, args);
            } else if constexpr (std::is_same_v<V, SV::Fabric>) {
                return start_fabric(v, cli, args);
            } else if constexpr (std::is_same_v<V, SV::ForgeLoader>) {
                // An exact loader version is used as given, with no manifest request.
                return start_forge(v.kind, forge::Version::name(v.version), cli, args);
            } else {
                // Without a game version the loader is chosen for the latest release.
                std::optional<std::string> game = v.game_version ? v.game_version : latest_id(cli, false);
                // Empty only if the manifest was needed and could not be loaded; a game version
                // given by the user never gets here empty.
                if (!game) return 1;
                // For example, with no game version, `stable` set and a latest release of "1.21",
                // this starts Version::stable("1.21").
                return start_forge(v.kind, v.stable ? forge::Version::stable(std::move(*game))
                                                    : forge::Version::unstable(std::move(*game)),
                                   cli, args);
            }
        },
        args.version.value);
}

}  // namespace qls::start

// The start of a Forge-family VERSION: the Forge-family installer around a Mojang installer
// that takes every start option.
#include <string>
#include <utility>

#include "cmd/loader_names.hpp"
#include "cmd/log_forge_error.hpp"
#include "forge/installer.hpp"
#include "start/cli_handler.hpp"
#include "start/start_command.hpp"

namespace qls::start {

int start_forge(forge::LoaderKind kind, forge::Version version, cmd::Cli& cli, const parse::StartArgs& args) {
    // The Forge-family installer names the root version itself.
    forge::Installer installer(std::move(version), moj::Installer(moj::Root::name("")), kind);
    if (!apply_start_args(installer.mojang, cli, args)) return 1;
    const cmd::LoaderNames loader = cmd::loader_names(kind);
    CliHandler handler(cli.out, args, std::string(loader.id), std::string(loader.name));
    auto game = installer.install(static_cast<forge::Handler&>(handler));
    if (!game) {
        cmd::log_forge_error(cli, game.error(), kind);
        return 1;
    }
    return launch_installed(cli, args, installer.mojang, std::move(*game));
}

}  // namespace qls::start

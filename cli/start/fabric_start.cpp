// The start of a Fabric-family VERSION: the Fabric-family installer around a Mojang installer
// that takes every start option.
#include <string>
#include <utility>

#include "cmd/loader_names.hpp"
#include "cmd/log_fabric_error.hpp"
#include "fabric/installer.hpp"
#include "start/cli_handler.hpp"
#include "start/start_command.hpp"

namespace qls::start {

int start_fabric(const parse::StartVersion::Fabric& version, cmd::Cli& cli, const parse::StartArgs& args) {
    // The Fabric-family installer names the root version itself.
    fabric::Installer installer(moj::Installer(moj::Root::name("")), version.game_version, version.loader_version,
                                version.kind);
    if (!apply_start_args(installer.mojang, cli, args)) return 1;
    const cmd::LoaderNames loader = cmd::loader_names(version.kind);
    CliHandler handler(cli.out, args, std::string(loader.id), std::string(loader.name));
    auto game = installer.install(static_cast<fabric::Handler&>(handler));
    if (!game) {
        cmd::log_fabric_error(cli, game.error(), version.kind);
        return 1;
    }
    return launch_installed(cli, args, installer.mojang, std::move(*game));
}

}  // namespace qls::start

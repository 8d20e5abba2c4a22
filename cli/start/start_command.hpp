#pragma once
// The `start` command: the installer chosen by VERSION, every start option applied to it,
// the install, then the launch of the game.
#include "base/game.hpp"
#include "cmd/cli.hpp"
#include "forge/selectors.hpp"
#include "moj/installer.hpp"
#include "parse/cli_args.hpp"

namespace qls::start {

// The whole command: 0 after a launch or a dry run, 1 after a reported failure. The
// latest release or snapshot is resolved through the version manifest before any
// installer exists.
int main(cmd::Cli& cli, const parse::StartArgs& args);

// Installs and launches a game version (`root` names an id).
int start_mojang(moj::Root root, cmd::Cli& cli, const parse::StartArgs& args);

// Installs a Fabric-family loader version over its game version and launches it; the
// version lists of the loader's service choose the versions the selectors leave open.
int start_fabric(const parse::StartVersion::Fabric& version, cmd::Cli& cli, const parse::StartArgs& args);

// Installs a Forge or NeoForge loader version (running its installer when something of it
// is missing) and launches it.
int start_forge(forge::LoaderKind kind, forge::Version version, cmd::Cli& cli, const parse::StartArgs& args);

// The launch of what an install described: "jvm_args", then (unless --dry) the game until it
// ends. `installer` is the Mojang installer of the install, which holds the player identity.
int launch_installed(cmd::Cli& cli, const parse::StartArgs& args, const moj::Installer& installer, base::Game game);

// The player identity, the directories of the main directory and every start option that
// changes the installer. False after it has reported why the start cannot go on.
bool apply_start_args(moj::Installer& installer, cmd::Cli& cli, const parse::StartArgs& args);

}  // namespace qls::start

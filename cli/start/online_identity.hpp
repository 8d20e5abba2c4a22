#pragma once
// `start --auth`: the stored account chosen by --uuid or --username, refreshed, as the
// player identity of the installer.
#include "cmd/cli.hpp"
#include "moj/installer.hpp"
#include "parse/cli_args.hpp"

namespace qls::start {

// False after it has reported why there is no usable account.
bool apply_online_identity(moj::Installer& installer, cmd::Cli& cli, const parse::StartArgs& args);

}  // namespace qls::start

#pragma once
// Reporting of the Fabric-family installer's failures and of its version lists'.
#include "cmd/cli.hpp"
#include "fabric/error.hpp"
#include "fabric/selectors.hpp"

namespace qls::cmd {

// The Mojang layer's failures as `log_base_error` words them; the loader's own under
// "error_<loader id>_..." codes, with the loader's display name in the human texts.
void log_fabric_error(Cli& cli, const fabric::Error& error, fabric::LoaderKind kind);

}  // namespace qls::cmd

#pragma once
// Commands whose parts are not built into this program yet.
#include <string_view>

#include "cmd/cli.hpp"

namespace qls::cmd {

// "error_not_available" with `what` (a loader or search kind) for a loader shown as `name`;
// the caller ends with 1.
void log_loader_not_available(Cli& cli, std::string_view what, std::string_view name);

}  // namespace qls::cmd

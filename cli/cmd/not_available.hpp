#pragma once
// Commands whose parts are not built into this program yet.
#include <string_view>

#include "cmd/cli.hpp"

namespace qls::cmd {

// "error_not_available" with the command's name; the caller ends with 1.
void log_not_available(Cli& cli, std::string_view command);

}  // namespace qls::cmd

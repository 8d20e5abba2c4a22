#pragma once
// Reporting of the Forge-family installer's failures and of its repositories'.
#include <string_view>

#include "cmd/cli.hpp"
#include "forge/error.hpp"
#include "forge/selectors.hpp"

namespace qls::cmd {

// The Mojang layer's failures as `log_base_error` words them; the loader's own under
// "error_<loader id>_..." codes, with the loader's display name in the human texts. The
// failures of an installer archive end with a line pointing at the issue tracker, left out
// when the build names none.
void log_forge_error(Cli& cli, const forge::Error& error, forge::LoaderKind kind);
// The same with the issue tracker's address given (empty: no such line).
void log_forge_error(Cli& cli, const forge::Error& error, forge::LoaderKind kind, std::string_view issue_tracker_url);

// The address this build was configured with (QLS_ISSUE_TRACKER_URL), empty by default.
std::string_view built_in_issue_tracker_url();

}  // namespace qls::cmd

#pragma once
// Reporting of boxed errors: one entry per error of the cause chain.
#include <string_view>

#include "cmd/cli.hpp"
#include "core/any_error.hpp"

namespace qls::cmd {

// Writes `error` and then each of its causes as one entry each: "error_io", "error_http",
// "error_json", "error_zip" or "error_unknown" with their arguments. `prefixed` puts three
// spaces before every human text; `nested` draws the first error's human line as a
// continuation line instead of an error line (its causes always are continuation lines).
void log_error(Cli& cli, const AnyError& error, bool prefixed, bool nested);

// An error entry for failures that carry nothing else to show: "error_unknown" with
// `what`, as a top-level error.
void log_generic_error(Cli& cli, std::string_view what);

}  // namespace qls::cmd

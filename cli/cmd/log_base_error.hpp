#pragma once
// Reporting of the installers' own failures, failed downloads included.
#include "base/error.hpp"
#include "cmd/cli.hpp"
#include "moj/error.hpp"

namespace qls::cmd {

// One entry per failure, its machine code beginning with "error_". A failed download
// batch gives "error_download" and then one "error_download_entry" per failed entry (an
// entry that failed internally is followed by its error's entries); `Internal` gives
// "error_base" with its origin, followed by the boxed error's entries. The two failures
// that carry nothing to show (a cancelled download, a batch without a failed entry) give
// the generic "error_unknown" entry.
void log_base_error(Cli& cli, const moj::Error& error);
void log_base_error(Cli& cli, const base::Error& error);

}  // namespace qls::cmd

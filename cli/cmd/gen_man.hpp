#pragma once
// The hidden `gen man` command.
#include "cmd/cli.hpp"
#include "parse/cli_args.hpp"

namespace qls::cmd {

// Writes the manual pages of the program's command line into the given directory,
// announcing it ("gen_man_dir") and its success ("gen_man_success"); a failure is reported
// as an error entry. Returns the exit code: 0, or 1 on failure.
int gen_man(Cli& cli, const parse::GenManArgs& args);

}  // namespace qls::cmd

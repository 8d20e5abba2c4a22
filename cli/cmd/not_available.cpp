/*
 * Writes one error entry that carries the command's name as argument and in the text.
 */
#include "cmd/not_available.hpp"

namespace qls::cmd {

void log_not_available(Cli& cli, std::string_view command) {
    cli.out.log("error_not_available")
        .arg(command)
        .line_fmt(output::LogLevel::Error, "The {} command is not available in this build", command)
        .finish();
}

}  // namespace qls::cmd

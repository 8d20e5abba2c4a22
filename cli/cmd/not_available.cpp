#include "cmd/not_available.hpp"

namespace qls::cmd {

void log_loader_not_available(Cli& cli, std::string_view what, std::string_view name) {
    cli.out.log("error_not_available")
        .arg(what)
        .line_fmt(output::LogLevel::Error, "The {} loader is not available in this build", name)
        .finish();
}

}  // namespace qls::cmd

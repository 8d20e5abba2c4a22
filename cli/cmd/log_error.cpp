/*
 * Prints a boxed error and its causes, one entry each. `log_error` walks the chain from the
 * outermost error inwards, and `log_one` picks code, arguments and human line by the error's kind.
 * `log_generic_error` wraps a plain text as an error of kind `other` and takes the same path.
 */
#include "cmd/log_error.hpp"

#include <string>

namespace qls::cmd {
namespace {

using output::LogLevel;

// "status:" and the code in at least three digits.
std::string status_arg(std::uint16_t status) {
    std::string digits = std::to_string(status);
    std::string arg = "status:";
    // The test also keeps the unsigned subtraction from wrapping. 42 becomes "status:042"; 404 is
    // left as it is.
    if (digits.size() < 3) arg.append(3 - digits.size(), '0');
    return arg + digits;
}

void log_one(output::Output& out, const AnyError& error, bool prefixed, bool nested) {
    const LogLevel level = nested ? LogLevel::Additional : LogLevel::Error;
    std::string human = prefixed ? "   " : "";
    switch (error.kind()) {
        case ErrorKind::io: {
            output::Log log = out.log("error_io");
            const std::string_view name = io_kind_name(error.io_kind());
            // An I/O kind without a name still fills the argument, with the error's text marked by
            // "unknown:".
            if (name.empty()) log.arg("unknown:" + error.text());
            else log.arg(name);
            log.line(level, human + "I/O error: " + error.text());
            return;
        }
        case ErrorKind::http: {
            output::Log log = out.log("error_http");
            // Status and address may each be absent, so the argument's prefix, not its position,
            // tells which one it is.
            if (error.http_status()) log.arg(status_arg(*error.http_status()));
            if (error.http_url()) log.arg("url:" + *error.http_url());
            log.line(level, human + "HTTP error: " + error.text());
            return;
        }
        case ErrorKind::json: {
            output::Log log = out.log("error_json");
            const auto& path = error.json_path();
            log.arg(error.text()).arg(path ? *path : std::string());  // "." at the top of the document
            log.line(level, human + "JSON error: " + error.display());
            if (path) log.line(LogLevel::Additional, human + "At " + *path);
            return;
        }
        case ErrorKind::zip:
            out.log("error_zip").arg(error.text()).line(level, human + "ZIP error: " + error.text());
            return;
        // Leaves the switch for the "error_unknown" entry below it.
        case ErrorKind::other: break;
    }
    out.log("error_unknown").arg(error.text()).line(level, human + "Unknown error: " + error.text());
}

}  // namespace

void log_error(Cli& cli, const AnyError& error, bool prefixed, bool nested) {
    // Each cause continues the error above it.
    for (const AnyError* e = &error; e != nullptr; e = e->cause(), nested = true)
        log_one(cli.out, *e, prefixed, nested);
}

void log_generic_error(Cli& cli, std::string_view what) {
    log_one(cli.out, AnyError::other(std::string(what)), false, false);
}

}  // namespace qls::cmd

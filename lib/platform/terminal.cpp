/*
 * Decides whether to colour output and how wide to format it, keeping each rule apart from the
 * wrapper that reads its inputs from the terminal and the environment. Nothing is cached, so each
 * call looks again.
 */
#include "platform/terminal.hpp"

#include <charconv>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qls::platform {
namespace {

std::optional<std::string_view> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
}

std::optional<unsigned> terminal_columns() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        winsize ws{};
        // Zero columns counts as unknown and moves on to the next descriptor, so a width is still
        // found when only standard output is piped.
        if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    }
    return std::nullopt;
}

}  // namespace

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool colors_allowed(bool terminal, std::optional<std::string_view> no_color) {
    return terminal && (!no_color || no_color->empty());
}

bool colors_allowed(bool terminal) { return colors_allowed(terminal, env("NO_COLOR")); }

unsigned console_width_from(std::optional<unsigned> terminal_columns,
                            std::optional<std::string_view> columns_env) {
    if (terminal_columns && *terminal_columns > 0) return *terminal_columns;
    if (columns_env && !columns_env->empty()) {
        unsigned value = 0;
        const char* end = columns_env->data() + columns_env->size();
        auto [ptr, ec] = std::from_chars(columns_env->data(), end, value);
        // The whole string must parse: "120" gives 120, while "120x" stops short of the end and
        // "0" is not positive, so both fall through to 100.
        if (ec == std::errc() && ptr == end && value > 0) return value;
    }
    return 100;
}

unsigned console_width() { return console_width_from(terminal_columns(), env("COLUMNS")); }

}  // namespace qls::platform

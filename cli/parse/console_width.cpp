#include "parse/console_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "parse/help.hpp"
#include "parse/integers.hpp"

namespace qls::parse {

std::size_t help_width(const std::function<std::optional<std::string>(std::string_view)>& getenv) {
    std::size_t columns = 100;
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        columns = ws.ws_col;
    } else if (auto env = getenv ? getenv("COLUMNS") : std::nullopt) {
        if (auto n = parse_uint<std::uint16_t>(*env); n && *n > 0) columns = *n;
    }
    return clamp_width(columns);
}

}  // namespace qls::parse

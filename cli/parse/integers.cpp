/*
 * Reads decimal text digit by digit into a bounded unsigned value, and builds the port reader on
 * that loop by setting a leading minus aside first.
 */
#include "parse/integers.hpp"

namespace qls::parse {

expected<std::uint64_t, std::string_view> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return unexpected(int_empty);
    std::size_t i = text.front() == '+' ? 1 : 0;
    if (i == text.size()) return unexpected(int_invalid_digit);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return unexpected(int_invalid_digit);
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication so that it cannot wrap. With max 65535 and value 6553,
        // a 5 passes because (65535 - 5) / 10 is 6553, but a 6 gives 6552 and fails.
        if (value > (max - d) / 10) return unexpected(int_too_large);
        value = value * 10 + d;
    }
    return value;
}

expected<std::uint16_t, std::string> parse_port(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view rest = negative ? text.substr(1) : text;
    if (negative && !rest.empty() && rest.front() == '+') return unexpected(std::string(int_invalid_digit));
    auto magnitude = parse_unsigned(rest, std::numeric_limits<std::uint64_t>::max());
    // An overflow goes on to the range message below. There -0 is accepted as 0, while -5 is out
    // of range.
    if (!magnitude && magnitude.error() != int_too_large) return unexpected(std::string(magnitude.error()));
    if (magnitude && (negative ? *magnitude == 0 : *magnitude <= 65535)) return static_cast<std::uint16_t>(*magnitude);
    return unexpected("number " + std::string(text) + " is out of the range 0 to 65535");
}

}  // namespace qls::parse

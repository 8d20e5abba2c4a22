#pragma once
// Decimal unsigned integers: digits only after one optional '+', with the error texts users see.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace qls::parse {

inline constexpr std::string_view int_empty = "cannot parse integer from empty string";
inline constexpr std::string_view int_invalid_digit = "invalid digit found in string";
inline constexpr std::string_view int_too_large = "number too large to fit in target type";

// The error is one of the three texts above; at one position an invalid digit is reported
// before an overflow.
expected<std::uint64_t, std::string_view> parse_unsigned(std::string_view text, std::uint64_t max);

template <class T>
expected<T, std::string_view> parse_uint(std::string_view text) {
    auto v = parse_unsigned(text, std::numeric_limits<T>::max());
    if (!v) return unexpected(v.error());
    return static_cast<T>(*v);
}

// A port 0 to 65535; any other number (negative ones too) is out of range.
expected<std::uint16_t, std::string> parse_port(std::string_view text);

}  // namespace qls::parse

#pragma once
// Date-times of version documents: read leniently (RFC 3339, an offset without its
// colon, or no offset at all meaning UTC) and written back in one fixed form.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace qls {

// A local date and time with the fixed offset the text named. The fields are the
// local ones, so a value is written back exactly as it was read. A leap second is
// second 59 with `nanosecond` from 1000000000 up to 1999999999.
struct DateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1-12
    std::uint8_t day = 1;    // 1-31
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;
    std::int32_t offset_seconds = 0;  // -86399..86399, east of UTC positive

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class DateTimeError : std::uint8_t { out_of_range, invalid_characters, too_short, trailing_input };

// What a date-time member expects, for the "invalid type: <found>, expected ..." error.
inline constexpr std::string_view date_time_expecting = "an RFC 3339 formatted date and time string";

// The message of a failure ("input is out of range", ...), as shown inside JSON errors.
std::string_view date_time_error_text(DateTimeError error);

// Strict RFC 3339: the first failing check decides the failure kind.
expected<DateTime, DateTimeError> parse_date_time_rfc3339(std::string_view text);

// The reader of `time` / `releaseTime`: strict first, then at most one retry with ":"
// inserted into a four-digit offset or with "Z" appended; a failed retry reports the
// first failure.
expected<DateTime, DateTimeError> parse_date_time_lenient(std::string_view text);

// Written form, e.g. "2021-06-01T10:00:00.500+02:00" (offset 0 as "Z").
void append_date_time(std::string& out, const DateTime& value);
std::string format_date_time(const DateTime& value);

}  // namespace qls

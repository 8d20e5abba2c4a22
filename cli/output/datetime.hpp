#pragma once
// Date and time texts of the output: RFC 3339 for machine records (offset always as
// +hh:mm or -hh:mm), and the C-locale forms "%a %b %e %T %Y" and "%T" for human lines.
#include <chrono>
#include <cstdint>
#include <string>

namespace qls::output {

// An instant together with the UTC offset it is shown in.
struct DateTime {
    std::int64_t unix_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
    std::uint32_t nanos = 0;        // 0 to 999999999
    std::int32_t offset = 0;        // seconds east of UTC
};

// The instant in the local time zone (its offset at that instant; UTC when unknown).
DateTime local_time(std::int64_t unix_seconds, std::uint32_t nanos = 0);
DateTime local_time(std::chrono::system_clock::time_point when);
// From a signed count of milliseconds since 1970-01-01T00:00:00Z (log event timestamps).
DateTime local_time_from_millis(std::int64_t millis);

// "2023-06-13T09:05:07+02:00"; a non-zero fraction takes 3, 6 or 9 digits, as few as
// needed ("...07.120+02:00").
std::string rfc3339(const DateTime& t);
// "Tue Jun 13 09:05:07 2023", the day of month padded with a space.
std::string c_time(const DateTime& t);
// "09:05:07".
std::string clock_time(const DateTime& t);

}  // namespace qls::output

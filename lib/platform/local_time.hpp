#pragma once
// Calendar fields of an instant in the local time zone.
#include <cstdint>
#include <string_view>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

struct LocalTime {
    int year = 1970;
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;   // 0 to 60 (a leap second)
    int weekday = 4;  // 0 = Sunday
    // Offset of the local time from UTC at that instant, east positive.
    long utc_offset_seconds = 0;
};

// The local time of `unix_seconds` (seconds since 1970-01-01T00:00:00Z), by
// localtime_r; an error for an instant the calendar cannot hold.
expected<LocalTime, AnyError> local_time(std::int64_t unix_seconds);

// English abbreviations ("Sun".."Sat", "Jan".."Dec") whatever the locale says.
std::string_view weekday_abbreviation(int weekday);
std::string_view month_abbreviation(int month);

}  // namespace qls::platform

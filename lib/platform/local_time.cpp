/*
 * Converts an instant to local calendar fields and gives fixed English names for weekdays and
 * months.
 */
#include "platform/local_time.hpp"

#include <cerrno>
#include <ctime>

namespace qls::platform {

static_assert(sizeof(std::time_t) >= sizeof(std::int64_t), "every 64-bit instant fits time_t");

expected<LocalTime, AnyError> local_time(std::int64_t unix_seconds) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // Cleared first so that an old errno is not taken for this call's; if the call fails without
    // setting it, EOVERFLOW is reported.
    errno = 0;
    if (::localtime_r(&t, &tm) == nullptr)
        return unexpected(AnyError::from_errno(errno != 0 ? errno : EOVERFLOW));
    LocalTime lt;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.utc_offset_seconds = tm.tm_gmtoff;
    return lt;
}

std::string_view weekday_abbreviation(int weekday) {
    static constexpr std::string_view names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Weekdays count from 0 and months from 1, hence `month - 1` below; a number out of range
    // gives an empty view.
    return weekday >= 0 && weekday < 7 ? names[weekday] : std::string_view();
}

std::string_view month_abbreviation(int month) {
    static constexpr std::string_view names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? names[month - 1] : std::string_view();
}

}  // namespace qls::platform

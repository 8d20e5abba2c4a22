// Conversion of date-time texts' fields to instants in UTC and back.
#include <string>

#include "json/writer.hpp"
#include "moj/manifest.hpp"

namespace qls::moj {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateTime civil_from_unix(const UtcTime& t) {
    const std::int64_t days = floor_div(t.unix_seconds, 86400);
    const std::int64_t secs = t.unix_seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    DateTime out;
    out.day = static_cast<std::uint8_t>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<std::uint8_t>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<std::int32_t>(yoe + era * 400 + (out.month <= 2));
    out.hour = static_cast<std::uint8_t>(secs / 3600);
    out.minute = static_cast<std::uint8_t>(secs / 60 % 60);
    out.second = static_cast<std::uint8_t>(secs % 60);
    out.nanosecond = t.nanos;
    return out;
}

}  // namespace

UtcTime UtcTimeCodec::to_utc(const DateTime& t) {
    std::int64_t s = days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second -
                     t.offset_seconds;
    std::uint32_t nanos = t.nanosecond;
    // A leap second counts as the first second of the next minute.
    if (nanos >= 1000000000u) {
        ++s;
        nanos -= 1000000000u;
    }
    return {s, nanos};
}

bool UtcTimeCodec::write(json::Writer& w, const UtcTime& v) { return w.string(format_date_time(civil_from_unix(v))); }

}  // namespace qls::moj

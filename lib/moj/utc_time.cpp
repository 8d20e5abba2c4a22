// Conversion of date-time texts' fields to instants in UTC and back.
#include <string>

#include "core/calendar.hpp"
#include "json/writer.hpp"
#include "moj/manifest.hpp"

namespace qls::moj {

namespace {

DateTime civil_from_unix(const UtcTime& t) {
    const std::int64_t days = floor_div(t.unix_seconds, 86400);
    const std::int64_t secs = t.unix_seconds - days * 86400;
    const CivilDate date = civil_from_days(days);
    DateTime out;
    out.day = static_cast<std::uint8_t>(date.day);
    out.month = static_cast<std::uint8_t>(date.month);
    out.year = static_cast<std::int32_t>(date.year);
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

/*
 * Converts instants into local calendar fields and formats them as text. The local_time functions
 * pair an instant with the zone's offset at that moment; the formatters then use only the stored
 * offset through civil_of and do not consult the zone again. Fractions are kept non-negative for
 * times before 1970 too, so the second is the one at or before the instant.
 */
#include "output/datetime.hpp"

#include <ctime>
#include <string_view>

#include "core/calendar.hpp"

namespace qls::output {

namespace {

// Calendar fields with the offset already applied; the formatters rely on the ranges noted here to
// index the name tables.
struct Civil {
    std::int64_t year;
    unsigned month;  // 1-12
    unsigned day;    // 1-31
    unsigned hour, minute, second;
    unsigned weekday;  // 0 = Sunday
};

// Proleptic Gregorian calendar from a day count since 1970-01-01.
Civil civil_of(const DateTime& t) {
    std::int64_t local = 0;
    // At the very ends of the range the offset is dropped rather than overflow.
    if (__builtin_add_overflow(t.unix_seconds, std::int64_t{t.offset}, &local)) local = t.unix_seconds;
    // Rounding down keeps secs within 0 to 86399 before 1970 as well: local -1 gives day -1 and
    // second 86399, which is 23:59:59 on 31 December 1969.
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t secs = local - days * 86400;
    const CivilDate date = civil_from_days(days);
    // Equals (days + 4) modulo 7, never negative. Day 0 gives 4, a Thursday; day -5 gives -5 + 7 +
    // 4 = 6, a Saturday.
    const auto weekday = static_cast<unsigned>(days - floor_div(days + 4, 7) * 7 + 4);
    return {date.year,
            date.month,
            date.day,
            static_cast<unsigned>(secs / 3600),
            static_cast<unsigned>(secs / 60 % 60),
            static_cast<unsigned>(secs % 60),
            weekday};
}

// width is a minimum: 7 with width 2 gives "07", while longer numbers are not cut. Digits are
// collected last first and then written backwards; the buffer suffices since a 64-bit value has at
// most 20. The loop runs at least once, so 0 yields a digit.
void append_digits(std::string& out, std::uint64_t v, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

// The sign stands outside the four digits: -5 gives "-0005", 12023 gives "+12023".
void append_year(std::string& out, std::int64_t year) {
    if (year < 0) out.push_back('-');
    else if (year > 9999) out.push_back('+');
    append_digits(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
}

void append_hms(std::string& out, const Civil& c) {
    append_digits(out, c.hour, 2);
    out.push_back(':');
    append_digits(out, c.minute, 2);
    out.push_back(':');
    append_digits(out, c.second, 2);
}

// The local zone's offset at an instant, from the C library's zone rules (TZ or the system
// zone); 0 when the instant lies outside what it can convert.
std::int32_t local_offset(std::int64_t unix_seconds) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // Casting back detects a time_t too narrow for the value.
    if (static_cast<std::int64_t>(t) != unix_seconds || localtime_r(&t, &tm) == nullptr) return 0;
    return static_cast<std::int32_t>(tm.tm_gmtoff);
}

// Fixed English names, so the process locale has no influence; the order has to match
// Civil::weekday.
constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

DateTime local_time(std::int64_t unix_seconds, std::uint32_t nanos) {
    return {unix_seconds, nanos, local_offset(unix_seconds)};
}

DateTime local_time(std::chrono::system_clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    // Plain division would round towards zero and leave a negative fraction; here -1 ns becomes
    // second -1 with 999999999 ns.
    const std::int64_t secs = floor_div(ns, 1'000'000'000);
    return local_time(secs, static_cast<std::uint32_t>(ns - secs * 1'000'000'000));
}

DateTime local_time_from_millis(std::int64_t millis) {
    std::int64_t secs = millis / 1000, rest = millis % 1000;
    // Division truncates, so -1500 first gives -1 and -500; the correction makes it -2 and 500.
    if (rest < 0) --secs, rest += 1000;
    return local_time(secs, static_cast<std::uint32_t>(rest * 1'000'000));
}

std::string rfc3339(const DateTime& t) {
    const Civil c = civil_of(t);
    std::string s;
    append_year(s, c.year);
    s.push_back('-');
    append_digits(s, c.month, 2);
    s.push_back('-');
    append_digits(s, c.day, 2);
    s.push_back('T');
    append_hms(s, c);
    if (t.nanos != 0) {
        s.push_back('.');
        // The widths keep leading zeros of the fraction: 5000000 ns is written as ".005", not
        // ".5".
        if (t.nanos % 1'000'000 == 0) append_digits(s, t.nanos / 1'000'000, 3);
        else if (t.nanos % 1000 == 0) append_digits(s, t.nanos / 1000, 6);
        else append_digits(s, t.nanos, 9);
    }
    // Split from the magnitude so that the sign appears once: -12600 gives 210 minutes and
    // "-03:30".
    const std::int32_t minutes = (t.offset < 0 ? -t.offset : t.offset) / 60;
    s.push_back(t.offset < 0 ? '-' : '+');
    append_digits(s, static_cast<std::uint64_t>(minutes / 60), 2);
    s.push_back(':');
    append_digits(s, static_cast<std::uint64_t>(minutes % 60), 2);
    return s;
}

std::string c_time(const DateTime& t) {
    const Civil c = civil_of(t);
    std::string s;
    s += kDays[c.weekday];
    s.push_back(' ');
    s += kMonths[c.month - 1];
    s.push_back(' ');
    if (c.day < 10) s.push_back(' ');
    append_digits(s, c.day, 1);
    s.push_back(' ');
    append_hms(s, c);
    s.push_back(' ');
    if (c.year < 0) s.push_back('-');
    // Unlike append_year this neither pads the year nor adds a plus sign.
    append_digits(s, static_cast<std::uint64_t>(c.year < 0 ? -c.year : c.year), 1);
    return s;
}

std::string clock_time(const DateTime& t) {
    std::string s;
    append_hms(s, civil_of(t));
    return s;
}

}  // namespace qls::output

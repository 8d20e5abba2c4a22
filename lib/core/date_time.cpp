/*
 * Parses and formats RFC 3339 date-times. The strict parser reads the fixed 19-character part by
 * index, then an optional fraction, and leaves the offset and the end of the text to read_offset.
 * The lenient parser runs the strict one first and, for two of its errors, retries once on a
 * mended copy. Formatting reverses the parsing, including the way a leap second is stored as an
 * oversized nanosecond count.
 */
#include "core/date_time.hpp"

#include <array>
#include <charconv>

namespace qls {
namespace {

using Result = expected<DateTime, DateTimeError>;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr int digit(char c) { return c - '0'; }

// Does no bounds check: the caller must know that `at` and `at + 1` lie inside the text.
bool two_digits(std::string_view s, std::size_t at, int& value) {
    if (!is_digit(s[at]) || !is_digit(s[at + 1])) return false;
    value = digit(s[at]) * 10 + digit(s[at + 1]);
    return true;
}

constexpr bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1-12, as it indexes the table.
    return month == 2 && is_leap_year(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

Result fail(DateTimeError e) { return unexpected(e); }

// Reads the offset at `at`: "Z"/"z", or a sign ("+", "-", U+2212) with hh:mm.
// Hours are not limited here: the 24-hour check runs after the trailing-input check.
Result read_offset(std::string_view s, std::size_t at, DateTime value) {
    if (at >= s.size()) return fail(DateTimeError::too_short);
    int sign = 1;
    if (s[at] == 'Z' || s[at] == 'z') {
        value.offset_seconds = 0;
        ++at;
    } else {
        if (s[at] == '+') {
            ++at;
        } else if (s[at] == '-') {
            sign = -1;
            ++at;
        } else if (s.substr(at, 3) == "\xE2\x88\x92") {
            sign = -1;
            at += 3;
        } else {
            return fail(DateTimeError::invalid_characters);
        }
        int hours = 0;
        int minutes = 0;
        // `at` never exceeds the size here, so the unsigned subtraction cannot wrap.
        if (s.size() - at < 2) return fail(DateTimeError::too_short);
        if (!two_digits(s, at, hours)) return fail(DateTimeError::invalid_characters);
        at += 2;
        if (at >= s.size()) return fail(DateTimeError::too_short);
        if (s[at] != ':') return fail(DateTimeError::invalid_characters);
        ++at;
        if (s.size() - at < 2) return fail(DateTimeError::too_short);
        if (!two_digits(s, at, minutes)) return fail(DateTimeError::invalid_characters);
        if (minutes > 59) return fail(DateTimeError::out_of_range);
        at += 2;
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
        value.offset_seconds = sign * (hours * 3600 + minutes * 60);
    }
    // The order decides the error: "+99:00x" is trailing input, while "+99:00" is out of range.
    // "+23:59" (86340) passes and "+24:00" (86400) does not.
    if (at != s.size()) return fail(DateTimeError::trailing_input);
    if (value.offset_seconds <= -86400 || value.offset_seconds >= 86400) return fail(DateTimeError::out_of_range);
    return value;
}

bool all_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The width is a minimum: 7 at width 2 gives "07", while a longer number is written in full.
void append_padded(std::string& out, std::uint64_t value, int width) {
    std::array<char, 24> buf{};
    auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr;
    auto len = static_cast<int>(end - buf.data());
    for (int i = len; i < width; ++i) out.push_back('0');
    out.append(buf.data(), end);
}

}  // namespace

std::string_view date_time_error_text(DateTimeError error) {
    switch (error) {
        case DateTimeError::out_of_range: return "input is out of range";
        case DateTimeError::invalid_characters: return "input contains invalid characters";
        case DateTimeError::too_short: return "premature end of input";
        case DateTimeError::trailing_input: return "trailing input";
    }
    return "input contains invalid characters";
}

Result parse_date_time_rfc3339(std::string_view s) {
    // The length of "2024-01-02T03:04:05"; every fixed index below relies on it.
    if (s.size() < 19) return fail(DateTimeError::too_short);

    int y_hi = 0, y_lo = 0, month = 0, day = 0;
    if (!two_digits(s, 0, y_hi) || !two_digits(s, 2, y_lo) || s[4] != '-' || !two_digits(s, 5, month) ||
        s[7] != '-' || !two_digits(s, 8, day))
        return fail(DateTimeError::invalid_characters);
    const int year = y_hi * 100 + y_lo;
    // The month tests come first, so days_in_month is never called with a month outside its table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return fail(DateTimeError::out_of_range);

    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return fail(DateTimeError::invalid_characters);
    int hour = 0, minute = 0, second = 0;
    if (!two_digits(s, 11, hour) || s[13] != ':' || !two_digits(s, 14, minute) || s[16] != ':' ||
        !two_digits(s, 17, second))
        return fail(DateTimeError::invalid_characters);

    std::size_t at = 19;
    std::uint32_t nanos = 0;
    if (at < s.size() && s[at] == '.') {
        ++at;
        if (at >= s.size()) return fail(DateTimeError::too_short);
        if (!is_digit(s[at])) return fail(DateTimeError::invalid_characters);
        std::uint32_t scale = 100000000;
        for (; at < s.size() && is_digit(s[at]); ++at) {
            // ".25" adds 2 * 100000000 and then 5 * 10000000, giving 250000000.
            nanos += static_cast<std::uint32_t>(digit(s[at])) * scale;
            scale /= 10;  // reaches 0 after nine digits: the rest is read and ignored
        }
    }

    // Checked after the fraction, so a malformed fraction is reported before an hour of 24.
    if (hour > 23 || minute > 59 || second > 60) return fail(DateTimeError::out_of_range);
    // Second 60 is kept as 59 plus a full extra second of nanoseconds: "23:59:60.5" becomes second
    // 59 with 1500000000. It is accepted in any minute, not just the last of a day.
    if (second == 60) {
        second = 59;
        nanos += 1000000000;
    }

    DateTime value;
    value.year = year;
    value.month = static_cast<std::uint8_t>(month);
    value.day = static_cast<std::uint8_t>(day);
    value.hour = static_cast<std::uint8_t>(hour);
    value.minute = static_cast<std::uint8_t>(minute);
    value.second = static_cast<std::uint8_t>(second);
    value.nanosecond = nanos;
    return read_offset(s, at, value);
}

Result parse_date_time_lenient(std::string_view text) {
    Result first = parse_date_time_rfc3339(text);
    if (first) return first;
    switch (first.error()) {
        case DateTimeError::invalid_characters: {
            // "+0100": supply the colon, but only where the insertion point is
            // certainly between whole characters.
            const auto sign = text.find_last_of("+-");
            // The last sign must have exactly four characters after it, as in "+0100"; these must
            // be ASCII, so that the cut before the last two cannot split a character.
            if (sign == std::string_view::npos || text.size() < 5 || sign != text.size() - 5 ||
                !all_ascii(text.substr(sign + 1)))
                return first;
            std::string retry;
            retry.reserve(text.size() + 1);
            retry.append(text.substr(0, text.size() - 2)).push_back(':');
            retry.append(text.substr(text.size() - 2));
            Result second = parse_date_time_rfc3339(retry);
            // When the retry fails too, the first error is returned, as it describes the caller's
            // text and not the mended one.
            return second ? second : first;
        }
        // A text that ends before its offset is read as UTC: "2024-01-02T03:04:05" succeeds once
        // "Z" is added. One cut off earlier fails again and keeps its first error.
        case DateTimeError::too_short: {
            std::string retry;
            retry.reserve(text.size() + 1);
            retry.append(text).push_back('Z');
            Result second = parse_date_time_rfc3339(retry);
            return second ? second : first;
        }
        default:
            return first;
    }
}

void append_date_time(std::string& out, const DateTime& v) {
    if (v.year < 0) {
        out.push_back('-');
        // The year is widened before the negation, which could overflow in a narrower type; year
        // -5 is written "-0005".
        append_padded(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(v.year)), 4);
    } else {
        if (v.year > 9999) out.push_back('+');
        append_padded(out, static_cast<std::uint64_t>(v.year), 4);
    }
    out.push_back('-');
    append_padded(out, v.month, 2);
    out.push_back('-');
    append_padded(out, v.day, 2);
    out.push_back('T');
    append_padded(out, v.hour, 2);
    out.push_back(':');
    append_padded(out, v.minute, 2);
    out.push_back(':');
    std::uint32_t nanos = v.nanosecond;
    std::uint32_t second = v.second;
    // Undoes the parser's storage: second 59 with 1500000000 nanoseconds is written as "60.500".
    if (nanos >= 1000000000) {  // leap second
        nanos -= 1000000000;
        second += 1;
    }
    append_padded(out, second, 2);
    if (nanos != 0) {
        out.push_back('.');
        // Picks the shortest of 3, 6 or 9 digits that loses nothing: 250000000 gives ".250",
        // 120000 gives ".000120" and 1500 gives ".000001500".
        if (nanos % 1000000 == 0)
            append_padded(out, nanos / 1000000, 3);
        else if (nanos % 1000 == 0)
            append_padded(out, nanos / 1000, 6);
        else
            append_padded(out, nanos, 9);
    }
    if (v.offset_seconds == 0) {
        out.push_back('Z');
        return;
    }
    out.push_back(v.offset_seconds < 0 ? '-' : '+');
    const std::int64_t magnitude = v.offset_seconds < 0 ? -static_cast<std::int64_t>(v.offset_seconds)
                                                        : v.offset_seconds;
    // The text has no seconds in its offset, so the magnitude is rounded to the nearest minute,
    // halves away from zero: 3629 gives "01:00" and 3630 gives "01:01".
    const auto minutes = static_cast<std::uint64_t>((magnitude + 30) / 60);
    append_padded(out, minutes / 60, 2);
    out.push_back(':');
    append_padded(out, minutes % 60, 2);
}

std::string format_date_time(const DateTime& value) {
    std::string out;
    // Fits a four-digit year with nine fraction digits and a numeric offset: 19 + 10 + 6
    // characters.
    out.reserve(35);
    append_date_time(out, value);
    return out;
}

}  // namespace qls

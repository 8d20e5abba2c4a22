#include "start/log_event.hpp"

#include <charconv>

#include "core/false_positive.hpp"
#include "output/datetime.hpp"

namespace qls::start {

namespace {

struct LevelRow {
    std::string_view name;     // as the game writes it, and the human name
    std::string_view machine;  // the machine name
    output::LogLevel raw;
};

// The rows stand in the order of the `Level` enumerators: `row_of` indexes by the enumerator and
// `level_from_name` turns the row number back into one. A new level has to go in at the same place
// in both.
constexpr LevelRow kLevels[] = {
    {"TRACE", "trace", output::LogLevel::RawInfo}, {"DEBUG", "debug", output::LogLevel::RawInfo},
    {"INFO", "info", output::LogLevel::RawInfo},   {"WARN", "warn", output::LogLevel::RawWarn},
    {"ERROR", "error", output::LogLevel::RawError}, {"FATAL", "fatal", output::LogLevel::RawFatal},
};

const LevelRow& row_of(Level level) { return kLevels[static_cast<std::size_t>(level)]; }

// The range from tab to carriage return also takes in the line feed, vertical tab and form feed.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_unicode_space(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character starting at `i` (0 when there is none). The text is
// valid UTF-8, so only the lead byte needs checking for its length.
std::size_t space_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // Keeps the loop below from reading past the end when the view stops inside a character.
    if (i + n > s.size()) return 0;
    // The lead byte gives its low bits and each following byte six more. For C2 A0, C2 gives 2,
    // and 2 * 64 + 0x20 is 0xA0, the no-break space.
    char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return is_unicode_space(cp) ? n : 0;
}

// Length of the white-space character ending just before `end` (0 when there is none).
std::size_t space_before(std::string_view s, std::size_t end) {
    // `end` has to be above 0. The loop below steps back over at most three continuation bytes to
    // the lead byte, since a UTF-8 character has no more than four bytes.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = space_at(s, start);
    // The character found must end exactly at `end`; otherwise it is not the one before it.
    return start + n == end ? n : 0;
}

}  // namespace

std::optional<Level> level_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kLevels); ++i)
        if (kLevels[i].name == name) return static_cast<Level>(i);
    return std::nullopt;
}

std::int64_t parse_timestamp(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Rejects an empty text and a lone sign, which makes `text.front()` below valid. It also
    // rejects "+-5", which would otherwise lose its plus sign and be read as -5.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    // from_chars takes a '-' but not a '+'.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // The whole text must be used up, so "12ms" gives 0, as does a number too large for 64 bits.
    if (ec != std::errc() || end != number.data() + number.size()) return 0;
    return v;
}

std::int64_t now_millis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

output::LogLevel guess_plain_level(std::string_view line) {
    // The words are found inside longer ones too, so "ERROR after WARNING" is taken as a warning.
    if (line.find("WARN") != std::string_view::npos) return output::LogLevel::RawWarn;
    if (line.find("ERROR") != std::string_view::npos) return output::LogLevel::RawError;
    if (line.find("SEVERE") != std::string_view::npos || line.find("FATAL") != std::string_view::npos)
        return output::LogLevel::RawFatal;
    return output::LogLevel::RawInfo;
}

std::string_view trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e) {
        const std::size_t n = space_at(text, b);
        if (n == 0) break;
        b += n;
    }
    // If the text was all white space, `b` has already reached `e` and the result is empty.
    // Otherwise the character at `b` is not a space and stops this loop.
    while (e > b) {
        const std::size_t n = space_before(text, e);
        if (n == 0) break;
        e -= n;
    }
    return text.substr(b, e - b);
}

// Narrower than `trim`: the vertical tab and the Unicode spaces stay.
std::string_view trim_ascii_start(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' ||
                               text[b] == '\f' || text[b] == '\r'))
        ++b;
    return text.substr(b);
}

void print_event(output::Output& out, const LogEvent& event) {
    const LevelRow& row = row_of(event.level);
    const output::DateTime when = output::local_time_from_millis(event.time_millis);
    auto log = out.log("log_xml");
    log.arg(row.machine).arg(output::rfc3339(when)).arg(event.logger).arg(event.thread).arg(event.message);
    // The stack trace is the heart of an error event: machine readers get it too, as a
    // sixth field that events without one simply lack.
    log.args(event.throwable);
    if (!out.machine()) {
        // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
        QLS_IGNORE_GCC_WARNING("-Wrestrict")
        log.raw_line(row.raw, "[" + output::clock_time(when) + "] [" + event.thread + "] [" +
                                  std::string(row.name) + "] " + event.message);
        QLS_IGNORE_GCC_WARNING_END
        if (event.throwable) log.raw_line(output::LogLevel::RawError, "    " + *event.throwable);
    }
    log.finish();
}

// The text is trimmed once and used for the field, the guess and the human line, so both modes
// show the same.
void print_plain(output::Output& out, std::string_view line) {
    const std::string_view text = trim(line);
    out.log("log_raw").arg(text).raw_line(guess_plain_level(text), text).finish();
}

}  // namespace qls::start

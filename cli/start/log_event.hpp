#pragma once
// One line of the game's log as the relay prints it: a log4j event (or a stray piece of
// text between events) as "log_xml", a plain line as "log_raw" with a guessed level.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/output.hpp"

namespace qls::start {

enum class Level : std::uint8_t { trace, debug, info, warn, error, fatal };

struct LogEvent {
    std::string logger;
    std::string thread;
    std::string message;
    std::optional<std::string> throwable;
    std::int64_t time_millis = 0;  // since 1970-01-01T00:00:00Z
    Level level = Level::info;
};

// The level named exactly "TRACE", "DEBUG", "INFO", "WARN", "ERROR" or "FATAL".
std::optional<Level> level_from_name(std::string_view name);
// A signed decimal count of milliseconds (optional sign); 0 when it does not read.
std::int64_t parse_timestamp(std::string_view text);
std::int64_t now_millis();

// The level of a plain line from the words it holds (case-sensitive, first rule wins):
// WARN, then ERROR, then SEVERE or FATAL, else info.
output::LogLevel guess_plain_level(std::string_view line);

// `text` without leading and trailing white space (ASCII and Unicode spaces).
std::string_view trim(std::string_view text);
// `text` without leading ASCII white space (space, tab, line feed, form feed, CR).
std::string_view trim_ascii_start(std::string_view text);

// "log_xml": level, local RFC 3339 time, logger, thread, message, and the throwable when
// there is one; human: "[time] [thread] [LEVEL] message", then the throwable indented.
void print_event(output::Output& out, const LogEvent& event);
// "log_raw": the line stripped, at its guessed level.
void print_plain(output::Output& out, std::string_view line);

}  // namespace qls::start

#pragma once
// Errors of the JSON layer: the plain JSON error (a message with the line and column where
// the reader stood, or an I/O failure of the underlying source), the path of the offending
// value, and JsonPathError, which the path-tracking readers and the writer return.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/any_error.hpp"

namespace qls::json {

struct Position {
    std::uint64_t line = 0;  // 0: unknown
    std::uint64_t column = 0;
};

class Error {
public:
    Error() = default;
    Error(std::string message, Position position)
        : message_(std::move(message)), position_(position) {}
    // An error of the underlying byte source (not the end of the data).
    static Error io(AnyError cause);

    const std::string& message() const { return message_; }
    Position position() const { return position_; }
    bool is_io() const { return io_.has_value(); }
    // The source's error, for errors of the I/O kind.
    const AnyError* io_error() const { return io_ ? &*io_ : nullptr; }

    // "<message> at line <l> column <c>", the message alone when the position is unknown,
    // the I/O error's own text for the I/O kind.
    std::string text() const;

private:
    std::string message_;
    Position position_;
    std::optional<AnyError> io_;
};

struct Segment {
    enum class Kind : std::uint8_t { index, key, variant, unknown };
    Kind kind = Kind::unknown;
    std::size_t index = 0;
    std::string key;  // key or enumeration name

    static Segment of_index(std::size_t i) { return {Kind::index, i, {}}; }
    static Segment of_key(std::string k) { return {Kind::key, 0, std::move(k)}; }
    static Segment of_variant(std::string k) { return {Kind::variant, 0, std::move(k)}; }
    static Segment of_unknown() { return {}; }
    bool operator==(const Segment&) const = default;
};

class Path {
public:
    Path() = default;
    explicit Path(std::vector<Segment> segments) : segments_(std::move(segments)) {}
    const std::vector<Segment>& segments() const { return segments_; }
    bool empty() const { return segments_.empty(); }
    // True when the path names nothing: it is empty or holds only unknown segments.
    bool is_blank() const;
    // libraries[3].natives.windows; "." for the empty path; "?" for an unknown segment.
    std::string text() const;

private:
    std::vector<Segment> segments_;
};

class JsonPathError {
public:
    JsonPathError() = default;
    JsonPathError(Path path, Error error) : path_(std::move(path)), error_(std::move(error)) {}
    const Path& path() const { return path_; }
    const Error& error() const { return error_; }
    bool is_io() const { return error_.is_io(); }
    // "<path>: <error text>", or the error text alone when the path is blank.
    std::string text() const;

private:
    Path path_;
    Error error_;
};

// Boxing for the upper layers. A JSON error becomes kind json with the error's text; a
// JsonPathError also sets the path text ("." for the empty path), and its display names
// the path only when the path is not blank. An error of the I/O kind becomes the source's
// own I/O error.
AnyError to_any_error(const Error& error);
AnyError to_any_error(const JsonPathError& error);

// Texts shared by the readers.
namespace text {
// "floating point" display of a number: shortest round-trip digits, "1.0", "1e16", "1.5e-7".
std::string format_f64(double value);
// The found text of a string: string "..." with quotes, backslashes and control
// characters escaped.
std::string found_string(std::string_view s);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string variant_list(const std::string_view* names, std::size_t count);
}  // namespace text

}  // namespace qls::json

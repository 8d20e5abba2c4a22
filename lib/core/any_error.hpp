#pragma once
// AnyError: the library's "any other failure". It keeps a source error whole (its kind,
// its own text and the facts the front end shows) together with its chain of causes,
// so the reporters can word it without knowing which module produced it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qls {

enum class ErrorKind : std::uint8_t { io, http, json, zip, other };

// I/O error kinds the front end names; everything else is `other`.
enum class IoKind : std::uint8_t {
    not_found,
    permission_denied,
    connection_refused,
    connection_reset,
    connection_aborted,
    not_connected,
    addr_in_use,
    addr_not_available,
    broken_pipe,
    already_exists,
    would_block,
    invalid_input,
    invalid_data,
    timed_out,
    write_zero,
    interrupted,
    unsupported,
    unexpected_eof,
    out_of_memory,
    other,
};

// Snake-case name of a kind ("not_found"); empty for `other`.
std::string_view io_kind_name(IoKind kind);
IoKind io_kind_from_errno(int err);

class AnyError {
public:
    // An I/O error from an errno value: text "<strerror> (os error <n>)".
    static AnyError from_errno(int err);
    static AnyError io(IoKind kind, std::string text);
    static AnyError http(std::string text, std::optional<std::uint16_t> status = std::nullopt,
                         std::optional<std::string> url = std::nullopt);
    // `text` is the reader's message with its position; `path` is the path text of the
    // path-tracking readers and writer ("." at the top of the document). `path_named` is
    // false when the path names no value (empty, or only unknown segments): the error's
    // display then leaves the path out, while the path itself is still shown.
    static AnyError json(std::string text, std::optional<std::string> path = std::nullopt,
                         bool path_named = true);
    static AnyError zip(std::string text);
    static AnyError other(std::string text);

    // Returns this error with `cause` as its source (replacing any earlier one).
    AnyError with_cause(AnyError cause) &&;

    ErrorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    IoKind io_kind() const { return io_kind_; }
    const std::optional<std::uint16_t>& http_status() const { return extra().http_status; }
    const std::optional<std::string>& http_url() const { return extra().http_url; }
    const std::optional<std::string>& json_path() const { return extra().json_path; }
    const AnyError* cause() const { return extra().cause.get(); }

    // The error's own display: the text, or for a JSON error whose path names a value
    // "<path>: <text>".
    std::string display() const;

private:
    // What only some errors carry, kept behind one pointer and shared by copies: every slot
    // of a batch's results has room for an error, so what every error holds stays small.
    struct Extra {
        std::optional<std::uint16_t> http_status;
        std::optional<std::string> http_url;
        std::optional<std::string> json_path;
        bool json_path_named = false;
        std::shared_ptr<const AnyError> cause;
    };
    const Extra& extra() const {
        static const Extra none;
        return extra_ ? *extra_ : none;
    }

    ErrorKind kind_ = ErrorKind::other;
    IoKind io_kind_ = IoKind::other;
    std::string text_;
    std::shared_ptr<const Extra> extra_;
};

}  // namespace qls

/*
 * Builds error values that keep a kind, a text and, for some, extra facts or a cause. The
 * factories start from a default error and fill in what their kind needs; rarer facts go into a
 * shared block that is not changed once it is attached. Errno values pass through the kind mapping
 * and then the I/O factory.
 */
#include "core/any_error.hpp"

#include <cerrno>
#include <cstring>

namespace qls {

std::string_view io_kind_name(IoKind kind) {
    switch (kind) {
        case IoKind::not_found: return "not_found";
        case IoKind::permission_denied: return "permission_denied";
        case IoKind::connection_refused: return "connection_refused";
        case IoKind::connection_reset: return "connection_reset";
        case IoKind::connection_aborted: return "connection_aborted";
        case IoKind::not_connected: return "not_connected";
        case IoKind::addr_in_use: return "addr_in_use";
        case IoKind::addr_not_available: return "addr_not_available";
        case IoKind::broken_pipe: return "broken_pipe";
        case IoKind::already_exists: return "already_exists";
        case IoKind::would_block: return "would_block";
        case IoKind::invalid_input: return "invalid_input";
        case IoKind::invalid_data: return "invalid_data";
        case IoKind::timed_out: return "timed_out";
        case IoKind::write_zero: return "write_zero";
        case IoKind::interrupted: return "interrupted";
        case IoKind::unsupported: return "unsupported";
        case IoKind::unexpected_eof: return "unexpected_eof";
        case IoKind::out_of_memory: return "out_of_memory";
        case IoKind::other: return "";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

IoKind io_kind_from_errno(int err) {
    switch (err) {
        case ENOENT: return IoKind::not_found;
        case EACCES:
        case EPERM: return IoKind::permission_denied;
        case ECONNREFUSED: return IoKind::connection_refused;
        case ECONNRESET: return IoKind::connection_reset;
        case ECONNABORTED: return IoKind::connection_aborted;
        case ENOTCONN: return IoKind::not_connected;
        case EADDRINUSE: return IoKind::addr_in_use;
        case EADDRNOTAVAIL: return IoKind::addr_not_available;
        case EPIPE: return IoKind::broken_pipe;
        case EEXIST: return IoKind::already_exists;
        case EAGAIN: return IoKind::would_block;
        case EINVAL: return IoKind::invalid_input;
        case ETIMEDOUT: return IoKind::timed_out;
        case EINTR: return IoKind::interrupted;
        case ENOSYS:
        case EOPNOTSUPP: return IoKind::unsupported;
        case ENOMEM: return IoKind::out_of_memory;
        default: return IoKind::other;
    }
}

// On Linux, ENOENT (2) gives kind not_found and the text "No such file or directory (os error 2)".
AnyError AnyError::from_errno(int err) {
    std::string text = std::strerror(err);
    text += " (os error ";
    text += std::to_string(err);
    text += ')';
    return io(io_kind_from_errno(err), std::move(text));
}

AnyError AnyError::io(IoKind kind, std::string text) {
    AnyError e;
    e.kind_ = ErrorKind::io;
    e.io_kind_ = kind;
    e.text_ = std::move(text);
    return e;
}

AnyError AnyError::http(std::string text, std::optional<std::uint16_t> status,
                        std::optional<std::string> url) {
    AnyError e;
    e.kind_ = ErrorKind::http;
    e.text_ = std::move(text);
    // The block is allocated only when there is something to hold. Its values are given by
    // position, so they must follow the member order of Extra.
    if (status || url) e.extra_ = std::make_shared<const Extra>(Extra{status, std::move(url), {}, false, {}});
    return e;
}

AnyError AnyError::json(std::string text, std::optional<std::string> path, bool path_named) {
    AnyError e;
    e.kind_ = ErrorKind::json;
    e.text_ = std::move(text);
    if (path) {
        // An empty path is still stored but never marked as named, so display() gives the bare
        // text instead of starting with ": ".
        const bool named = !path->empty() && path_named;
        e.extra_ = std::make_shared<const Extra>(Extra{{}, {}, std::move(path), named, {}});
    }
    return e;
}

AnyError AnyError::zip(std::string text) {
    AnyError e;
    e.kind_ = ErrorKind::zip;
    e.text_ = std::move(text);
    return e;
}

AnyError AnyError::other(std::string text) {
    AnyError e;
    // The kind is left at its default, which is already `other`.
    e.text_ = std::move(text);
    return e;
}

AnyError AnyError::with_cause(AnyError cause) && {
    // Copies of an error share one block, so the cause goes into a fresh copy of it; writing in
    // place would change those other errors too. Without a block, the copy starts from the empty
    // one.
    auto extra = std::make_shared<Extra>(this->extra());
    extra->cause = std::make_shared<const AnyError>(std::move(cause));
    extra_ = std::move(extra);
    return std::move(*this);
}

std::string AnyError::display() const {
    // The flag is set only together with a path, so the optional holds a value here.
    if (extra().json_path_named) return *extra().json_path + ": " + text_;
    return text_;
}

}  // namespace qls

/*
 * Turns a sequence of calls into compact JSON text, gathered in a fixed buffer that goes to the
 * sink when it fills. A value first passes before_value, which settles the comma, and then put,
 * which buffers its bytes. Begin and end calls must pair, since levels_ holds one flag per open
 * container, and a member's key must come before its value. The first failure is kept together
 * with the path of that moment, and the tail of the text reaches the sink only through finish.
 */
#include "json/writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace qls::json {

// The system may take fewer bytes than offered, so the loop advances past what was taken and
// offers the rest. An interrupted call took nothing and is simply repeated.
expected<void, AnyError> FdSink::write(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return qls::unexpected(AnyError::from_errno(errno));
        }
        if (w == 0) return qls::unexpected(AnyError::io(IoKind::write_zero, "failed to write whole buffer"));
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return {};
}

Path Writer::current_path() const {
    return Path(std::vector<Segment>(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(depth_)));
}

bool Writer::drain() {
    if (failed_) return false;
    if (len_ == 0) return true;
    auto r = sink_.write(buf_, len_);
    len_ = 0;
    if (!r) {
        failed_ = true;
        // The path is that of the value being written when the buffer filled; the bytes refused
        // may belong to earlier values.
        error_ = JsonPathError(current_path(),
                               Error::io(std::move(r.error())));
        return false;
    }
    return true;
}

bool Writer::put(const char* data, std::size_t n) {
    if (failed_) return false;
    if (len_ + n > sizeof buf_) {
        if (!drain()) return false;
        // A piece larger than the whole buffer goes straight to the sink, which keeps the order
        // because drain has just emptied the buffer. With 8000 bytes held, a piece of 200 drains
        // first and is then buffered from the start.
        if (n > sizeof buf_) {
            auto r = sink_.write(data, n);
            if (!r) {
                failed_ = true;
                error_ = JsonPathError(current_path(),
                                       Error::io(std::move(r.error())));
                return false;
            }
            return true;
        }
    }
    std::copy(data, data + n, buf_ + len_);
    len_ += n;
    return true;
}

bool Writer::before_value() {
    if (failed_) return false;
    // The key already placed any comma, so its value needs none. In an array the first item only
    // sets the flag, and each later one writes the comma. With no open container there is nothing
    // to separate.
    if (after_key_) {
        after_key_ = false;
        return true;
    }
    if (!levels_.empty()) {
        if (levels_.back()) return put(',');
        levels_.back() = 1;
    }
    return true;
}

bool Writer::null() { return before_value() && put("null", 4); }

bool Writer::boolean(bool value) {
    return before_value() && (value ? put("true", 4) : put("false", 5));
}

bool Writer::unsigned_integer(std::uint64_t value) {
    // The longest results are 20 characters, for the largest u64 and the smallest i64, so the
    // conversion always fits.
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
    return before_value() && put(tmp, static_cast<std::size_t>(r.ptr - tmp));
}

bool Writer::signed_integer(std::int64_t value) {
    char tmp[24];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
    return before_value() && put(tmp, static_cast<std::size_t>(r.ptr - tmp));
}

bool Writer::floating(double value) {
    if (!std::isfinite(value)) return null();
    std::string t = text::format_f64(value);
    return before_value() && put(t.data(), t.size());
}

bool Writer::quoted(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    if (!put('"')) return false;
    // Start of the bytes not yet written. For a"b the quote at 1 flushes a, writes the escape and
    // moves run to 2; the last put writes b.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass through unchanged instead of comparing
        // as negative, below 0x20.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        if (!put(s.data() + run, i - run)) return false;
        run = i + 1;
        char esc[6] = {'\\', 0, 0, 0, 0, 0};
        std::size_t n = 2;
        switch (c) {
            case '"': esc[1] = '"'; break;
            case '\\': esc[1] = '\\'; break;
            case '\b': esc[1] = 'b'; break;
            case '\t': esc[1] = 't'; break;
            case '\n': esc[1] = 'n'; break;
            case '\f': esc[1] = 'f'; break;
            case '\r': esc[1] = 'r'; break;
            default:
                esc[1] = 'u';
                esc[2] = '0';
                esc[3] = '0';
                esc[4] = hex[c >> 4];
                esc[5] = hex[c & 0xF];
                n = 6;
        }
        if (!put(esc, n)) return false;
    }
    return put(s.data() + run, s.size() - run) && put('"');
}

bool Writer::string(std::string_view text) { return before_value() && quoted(text); }

bool Writer::begin_object() {
    if (!before_value() || !put('{')) return false;
    levels_ += '\0';
    return true;
}

bool Writer::key(std::string_view key) {
    if (failed_) return false;
    // Reads the innermost flag, so an object must be open.
    if (levels_.back()) {
        if (!put(',')) return false;
    } else {
        levels_.back() = 1;
    }
    if (!quoted(key) || !put(':')) return false;
    after_key_ = true;
    return true;
}

bool Writer::end_object() {
    levels_.pop_back();
    return put('}');
}

bool Writer::begin_array() {
    if (!before_value() || !put('[')) return false;
    levels_ += '\0';
    return true;
}

bool Writer::end_array() {
    levels_.pop_back();
    return put(']');
}

void Writer::push_key(std::string_view key) {
    if (opaque_ > 0) {
        ++ignored_;
        return;
    }
    // Segments beyond depth_ are kept after a pop and overwritten here, which reuses their key
    // storage.
    if (depth_ == segments_.size()) segments_.emplace_back();
    Segment& s = segments_[depth_++];
    s.kind = Segment::Kind::key;
    s.key.assign(key);
}

void Writer::push_index(std::size_t index) {
    if (opaque_ > 0) {
        ++ignored_;
        return;
    }
    if (depth_ == segments_.size()) segments_.emplace_back();
    Segment& s = segments_[depth_++];
    s.kind = Segment::Kind::index;
    s.index = index;
}

void Writer::pop() {
    // Inside an opaque section the ignored pushes are undone first, leaving the real path as it
    // was.
    if (ignored_ > 0 && opaque_ > 0) {
        --ignored_;
        return;
    }
    --depth_;
}

bool Writer::fail(std::string message) {
    if (failed_) return false;
    failed_ = true;
    error_ = JsonPathError(current_path(),
                           Error(std::move(message), Position{}));
    return false;
}

expected<void, AnyError> Writer::finish() {
    // A failure here is only returned: failed_ and error_ stay as they were, so the caller must
    // check this result too.
    auto r = sink_.write(buf_, len_);
    len_ = 0;
    return r;
}

}  // namespace qls::json

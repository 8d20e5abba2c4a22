#pragma once
// The JSON writer: compact output (no whitespace), members in the order written, texts with
// the minimal escapes (quote, backslash, \b \t \n \f \r, other control characters as \u00xx),
// through an 8192-byte buffer over a Sink. It tracks the path of the value being written, so
// that a failure (an I/O error of the sink while the buffer is written out, or a value that
// cannot be written) is a JsonPathError naming that value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "json/error.hpp"

namespace qls::json {

class Sink {
public:
    virtual ~Sink() = default;
    virtual expected<void, AnyError> write(const char* data, std::size_t n) = 0;
};

class StringSink : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    expected<void, AnyError> write(const char* data, std::size_t n) override {
        out_.append(data, n);
        return {};
    }

private:
    std::string& out_;
};

// Writes to an open file descriptor, which the caller keeps and closes.
class FdSink : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    expected<void, AnyError> write(const char* data, std::size_t n) override;

private:
    int fd_;
};

class Writer {
public:
    explicit Writer(Sink& sink) : sink_(sink) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool null();
    bool boolean(bool value);
    bool unsigned_integer(std::uint64_t value);
    bool signed_integer(std::int64_t value);
    bool floating(double value);  // non-finite values are written as null
    bool string(std::string_view text);

    bool begin_object();
    bool key(std::string_view key);
    bool end_object();
    bool begin_array();
    bool end_array();

    // Path of the value being written. Inside an opaque section pushes are ignored, so that
    // failures there name the value that opened the section.
    void push_key(std::string_view key);
    void push_index(std::size_t index);
    void pop();
    void begin_opaque() { ++opaque_; }
    void end_opaque() { --opaque_; }

    // Fails with a message at the current path.
    bool fail(std::string message);
    bool failed() const { return failed_; }
    const JsonPathError& error() const { return error_; }
    JsonPathError take_error() { return std::move(error_); }

    // Writes what remains in the buffer; its failure is the sink's own error.
    expected<void, AnyError> finish();

private:
    bool put(const char* data, std::size_t n);
    bool put(char c) {
        if (len_ == sizeof buf_ && !drain()) return false;
        buf_[len_++] = c;
        return true;
    }
    bool drain();
    Path current_path() const;
    bool before_value();
    bool quoted(std::string_view text);

    Sink& sink_;
    char buf_[8192];
    std::size_t len_ = 0;
    std::string levels_;  // per open array/object: 1 once it holds an item
    bool after_key_ = false;
    int opaque_ = 0;
    std::vector<Segment> segments_;
    std::size_t depth_ = 0;
    std::size_t ignored_ = 0;  // pushes made inside opaque sections
    bool failed_ = false;
    JsonPathError error_;
};

}  // namespace qls::json

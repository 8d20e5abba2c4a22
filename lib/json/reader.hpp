#pragma once
// The pull tokenizer and the three reader kinds built on it.
//
//  - FileReader: an open file descriptor read through one 8192-byte buffer; tracks paths.
//  - StreamReader: a ByteStream (the bytes of one archive entry, as they come); tracks paths.
//  - TextReader: a whole document in memory, read in place; no path; finish() checks that
//    only whitespace follows.
//
// Every operation returns false on failure and records the first failure in the reader
// (message, position, and for the tracking kinds the path of the value being read). Records
// are read through these operations by the templates of codec.hpp and record.hpp; the
// ContentReader of content_reader.hpp offers the same operations over buffered content.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "json/error.hpp"
#include "json/value.hpp"

namespace qls::json {

// The kind of the next value, judged by its first byte (`other`: no value can begin there).
enum class Token : std::uint8_t { eof, null, true_, false_, number, string, array, object, other };

// Iteration state of one open array or object.
struct Cursor {
    bool first = true;
    const Value* container = nullptr;  // used by the content reader
    std::size_t index = 0;
};

// Every document read from a file or a stream is held whole, so none may be larger: a longer
// one fails with an I/O error of kind invalid_data, found before memory grows past it.
inline constexpr std::uint64_t max_document_size = 32 * 1024 * 1024;

// A source of bytes, such as the decompressed stream of an archive entry.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads at most n bytes into buf and returns their count; 0 means the end of the data.
    virtual expected<std::size_t, AnyError> read(char* buf, std::size_t n) = 0;
};

struct Failure {
    Error error;
    Path path;
};

class Tokenizer {
public:
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    virtual ~Tokenizer() = default;

    // Skips whitespace and tells what comes next.
    Token peek();
    // Each of these expects peek() to have returned its token.
    bool read_null();
    bool read_bool(bool& value);
    bool read_number(Number& number);
    // The view stays valid until the next operation.
    bool read_string(std::string_view& text);

    bool begin_array(Cursor& cursor);
    // Moves to the next element; has = false at the closing bracket (then call end_array).
    bool next_element(Cursor& cursor, bool& has);
    bool end_array(Cursor& cursor);
    // After the last member of a record's array form: the array must end here.
    bool end_record_array(Cursor& cursor, std::size_t members);

    bool begin_object(Cursor& cursor);
    // Reads the next key; has = false at the closing brace (then call end_object).
    bool next_key(Cursor& cursor, std::string_view& key, bool& has);
    bool colon();
    bool end_object(Cursor& cursor);
    // The closing brace of an enumeration written as a one-member object.
    bool end_enum_object(Cursor& cursor);

    // Skips one value of any depth without recursion.
    bool skip_value();
    // Reads one value whole as buffered content.
    bool read_content(Value& value);

    // Fails for a value of the wrong kind: "invalid type: <found>, expected <a><b>" (the first
    // token is consumed to name it), "EOF while parsing a value" or "expected value".
    bool unexpected(Token token, std::string_view expecting_a, std::string_view expecting_b = {});
    // Failures at the current position, or including the byte that the reader looked at.
    bool fail(std::string message);
    bool fail_peek(std::string message);
    bool fail_duplicate(std::string_view key);
    void adopt(Failure failure);

    // Path of the value being read (tracking kinds only; the others keep none).
    void push_key(std::string_view key) {
        if (tracking_) push(Segment::Kind::key).own(key);
    }
    // A key whose text stays valid and unchanged until the matching pop (a member name, a
    // key held by the caller): it is copied only if a failure names it.
    void push_stable_key(std::string_view key) {
        if (tracking_) push(Segment::Kind::key).view = key;
    }
    void push_variant(std::string_view name) {
        if (tracking_) push(Segment::Kind::variant).own(name);
    }
    void push_index(std::size_t i) {
        if (tracking_) push(Segment::Kind::index).index = i;
    }
    void pop() {
        if (tracking_) --depth_;
    }
    Path path() const;

    Position position() const;
    bool failed() const { return failed_; }
    const Failure& failure() const { return failure_; }
    Failure take_failure() { return std::move(failure_); }
    // After a value was read: the source's I/O failure, if it failed while being looked at.
    bool check_io();

protected:
    // In place over a text.
    explicit Tokenizer(std::string_view text);
    // Over a refillable buffer.
    Tokenizer(char* buffer, std::size_t capacity);
    virtual expected<std::size_t, AnyError> fill(char* dst, std::size_t n);

    bool tracking_ = false;
    bool finish_whitespace();

private:
    int peek_byte() {
        if (cur_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(*cur_);
    }
    // Skips whitespace; the next byte, or -1 at the end.
    int peek_ws_byte() {
        if (cur_ != end_ && static_cast<unsigned char>(*cur_) > ' ') return static_cast<unsigned char>(*cur_);
        return skip_ws();
    }
    int skip_ws();
    bool refill();
    // Consumes one byte that an error is about, counting a line feed.
    void consume_one();
    std::uint64_t offset(const char* p) const {
        return base_offset_ + static_cast<std::uint64_t>(p - base_);
    }
    Position peek_position();
    bool fail_at(Position pos, std::string message);
    bool ident(const char* rest);
    bool read_string_body(std::string_view& out);
    bool read_escape();
    bool read_hex4(std::uint32_t& value);
    bool utf8_slow(const char*& start, bool& copied);
    bool skip_string();
    bool read_float_tail(Number& out, bool negative, std::uint64_t sig, bool long_integer);
    // One segment of the path being read; keys are held as views, into text_ when copied.
    struct Frame {
        Segment::Kind kind = Segment::Kind::unknown;
        bool owned = false;
        std::size_t index = 0;
        std::string_view view;
        std::string text;
        void own(std::string_view key) {
            text.assign(key);
            owned = true;
        }
    };
    Frame& push(Segment::Kind kind);

    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    const char* base_ = nullptr;  // byte at base_offset_
    std::uint64_t base_offset_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    bool at_end_ = false;
    std::uint64_t filled_ = 0;  // bytes taken from the source
    int remaining_depth_ = 128;
    std::optional<AnyError> io_;
    std::string scratch_;
    std::string number_text_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    bool failed_ = false;
    Failure failure_;
};

class TextReader : public Tokenizer {
public:
    static constexpr bool tracks_path = false;
    explicit TextReader(std::string_view text) : Tokenizer(text) {}
    // Only whitespace may follow the document.
    bool finish() { return finish_whitespace(); }
};

class FileReader : public Tokenizer {
public:
    static constexpr bool tracks_path = true;
    // Reads from the current offset of an open file; the caller keeps and closes it.
    explicit FileReader(int fd) : Tokenizer(buffer_, sizeof buffer_), fd_(fd) { tracking_ = true; }

private:
    expected<std::size_t, AnyError> fill(char* dst, std::size_t n) override;
    int fd_;
    char buffer_[8192];
};

class StreamReader : public Tokenizer {
public:
    static constexpr bool tracks_path = true;
    explicit StreamReader(ByteStream& stream) : Tokenizer(buffer_, sizeof buffer_), stream_(stream) {
        tracking_ = true;
    }

private:
    expected<std::size_t, AnyError> fill(char* dst, std::size_t n) override { return stream_.read(dst, n); }
    ByteStream& stream_;
    char buffer_[4096];
};

}  // namespace qls::json

/*
 * Reads JSON on demand, from a text in memory or through a buffer that refill() tops up from
 * fill(). Callers peek at the next token and then call the matching operation, which steps over
 * the first byte without looking at it again. cur_ and end_ bound the unread bytes; a string is
 * handed out as a view into them or into scratch_, so it has to be copied before reading goes on.
 * Arrays and objects are walked with a Cursor between a begin and an end operation, which also
 * keep count of the nesting. The first failure is recorded with its position and path, and the
 * false returned with it has to be passed up.
 */
#include "json/reader.hpp"

#include "core/utf8.hpp"
#include "json/scan.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qls::json {

namespace {

constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";

// Maps the first byte of a value to its token, built at compile time. A byte that starts no JSON
// value, such as a closing bracket, stays Token::other and ends as "expected value".
struct Tables {
    Token token[256];
    constexpr Tables() : token() {
        for (int c = 0; c < 256; ++c) token[c] = Token::other;
        token[static_cast<int>('n')] = Token::null;
        token[static_cast<int>('t')] = Token::true_;
        token[static_cast<int>('f')] = Token::false_;
        token[static_cast<int>('-')] = Token::number;
        for (int c = '0'; c <= '9'; ++c) token[c] = Token::number;
        token[static_cast<int>('"')] = Token::string;
        token[static_cast<int>('[')] = Token::array;
        token[static_cast<int>('{')] = Token::object;
    }
};
constexpr Tables kTables;

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; read_escape sees to both. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// at_end_ is set from the start, so refill() returns at once and the text is read where it lies.
// The caller's text has to outlive the reader and the views it hands out.
Tokenizer::Tokenizer(std::string_view text)
    : cur_(text.data()), end_(text.data() + text.size()), base_(text.data()), at_end_(true) {}

// cur_ and end_ start out equal, so the first look at a byte goes to refill().
Tokenizer::Tokenizer(char* buffer, std::size_t capacity)
    : cur_(buffer), end_(buffer), base_(buffer), buffer_(buffer), capacity_(capacity) {}

expected<std::size_t, AnyError> Tokenizer::fill(char*, std::size_t) { return std::size_t{0}; }

// Returns true when there are bytes to read at cur_. False means either the end of the data or a
// failed source, and io_ tells the two apart. Pointers and views into the buffer are void
// afterwards, so callers save what they need first.
bool Tokenizer::refill() {
    if (at_end_) return false;
    // Keep what is still unread (normally nothing) at the front of the buffer.
    std::size_t keep = static_cast<std::size_t>(end_ - cur_);
    // Taken before base_ and cur_ move, so that offsets go on counting from the start of the
    // document across refills.
    base_offset_ = offset(cur_);
    // The unread bytes can overlap their new place, which memmove allows and memcpy does not.
    if (keep != 0 && cur_ != buffer_) std::memmove(buffer_, cur_, keep);
    base_ = buffer_;
    cur_ = buffer_;
    end_ = buffer_ + keep;
    // The unread bytes fill the whole buffer, so there is no room to read into; asking fill for 0
    // bytes would look like the end of the data.
    if (keep == capacity_) return true;
    auto got = fill(buffer_ + keep, capacity_ - keep);
    if (!got) {
        io_ = std::move(got.error());
        at_end_ = true;
        return false;
    }
    if (*got == 0) {
        at_end_ = true;
        return false;
    }
    filled_ += *got;
    // filled_ is the total over all refills, so the limit holds for the document and not for one
    // buffer. end_ has not moved yet, so the bytes of the read that crosses the limit are not
    // parsed.
    if (filled_ > max_document_size) {
        io_ = AnyError::io(IoKind::invalid_data, "the document is larger than the 32 MiB a document may have");
        at_end_ = true;
        return false;
    }
    end_ += *got;
    return true;
}

// Returns the next byte that is not white space, without consuming it, or -1 when refill() gives
// no more. Newlines are counted here and in consume_one(), which keeps line_ and line_start_ right
// for error positions.
int Tokenizer::skip_ws() {
    for (;;) {
        if (cur_ == end_ && !refill()) return -1;
        unsigned char c = static_cast<unsigned char>(*cur_);
        if (c > ' ') return c;
        if (c == ' ') {
            cur_ = scan::spaces(cur_ + 1, end_);
        } else if (c == '\t' || c == '\r') {
            ++cur_;
        } else if (c == '\n') {
            ++cur_;
            ++line_;
            line_start_ = offset(cur_);
            // The indentation of the next line.
            cur_ = scan::spaces(cur_, end_);
        } else {
            // Other control characters are not JSON white space; they go back to the caller, where
            // the token table makes them Token::other.
            return c;
        }
    }
}

void Tokenizer::consume_one() {
    if (cur_ == end_) return;
    if (*cur_ == '\n') {
        ++cur_;
        ++line_;
        line_start_ = offset(cur_);
    } else {
        ++cur_;
    }
}

// The column is the number of bytes consumed on this line, so it names the last byte read. With 4
// bytes consumed this gives column 4, while peek_position() gives 5 for the byte about to be read.
Position Tokenizer::position() const { return {line_, offset(cur_) - line_start_}; }

Position Tokenizer::peek_position() {
    if (cur_ == end_) return position();
    // A newline counts as if already consumed: it belongs to the next line at column 0, the same
    // place position() gives after consume_one().
    if (*cur_ == '\n') return {line_ + 1, 0};
    return {line_, offset(cur_) - line_start_ + 1};
}

Token Tokenizer::peek() {
    int c = peek_ws_byte();
    if (c < 0) return Token::eof;
    return kTables.token[c];
}

// Later failures are dropped, so the error nearest the cause survives while callers unwind. The
// path is copied at this moment, which is why callers pop their segment after the failing call and
// not before it.
bool Tokenizer::fail_at(Position pos, std::string message) {
    if (failed_) return false;
    failed_ = true;
    // A failed source looks like an early end to the parsing code, so its error replaces the "EOF
    // while parsing" message that it led to.
    if (io_)
        failure_.error = Error::io(*io_);
    else
        failure_.error = Error(std::move(message), pos);
    failure_.path = path();
    return false;
}

bool Tokenizer::fail(std::string message) { return fail_at(position(), std::move(message)); }

bool Tokenizer::fail_peek(std::string message) { return fail_at(peek_position(), std::move(message)); }

bool Tokenizer::fail_duplicate(std::string_view key) {
    // The reader stands just after the repeated key's closing quote: the error is there,
    // whatever white space follows.
    std::string m = "duplicate field `";
    m += key;
    m += '`';
    return fail(std::move(m));
}

// Takes over another reader's failure whole, with the position and path it already has, instead of
// building new ones from this reader's state.
void Tokenizer::adopt(Failure failure) {
    if (failed_) return;
    failed_ = true;
    failure_ = std::move(failure);
}

// Reports a source failure that no operation ran into as an error, for instance when it came just
// after the value was complete. The empty message is not shown, since fail_at() puts io_ in its
// place.
bool Tokenizer::check_io() {
    if (io_ && !failed_) return fail({});
    return !failed_;
}

// Frames above depth_ are left over from earlier pushes and are used again, so a long array does
// not allocate one per element. owned starts as false: the key is then taken from view and not
// from text.
Tokenizer::Frame& Tokenizer::push(Segment::Kind kind) {
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& f = frames_[depth_++];
    f.kind = kind;
    f.owned = false;
    return f;
}

Path Tokenizer::path() const {
    std::vector<Segment> segments;
    segments.reserve(depth_);
    for (std::size_t i = 0; i < depth_; ++i) {
        const Frame& f = frames_[i];
        Segment& s = segments.emplace_back();
        s.kind = f.kind;
        s.index = f.index;
        // Views are turned into strings here, so the path stays valid after the buffer and the
        // frames change.
        if (f.kind == Segment::Kind::key || f.kind == Segment::Kind::variant)
            s.key.assign(f.owned ? std::string_view(f.text) : f.view);
    }
    return Path(std::move(segments));
}

bool Tokenizer::finish_whitespace() {
    if (peek_ws_byte() >= 0) return fail_peek("trailing characters");
    // A failed source also ends the white space with -1, so the end of the data is accepted only
    // after this check.
    return check_io();
}

// Matches the rest of a literal whose first letter the caller has consumed. A byte is consumed
// before it is compared, so in "nul1" the error position is that of the 1.
bool Tokenizer::ident(const char* rest) {
    for (; *rest; ++rest) {
        int c = peek_byte();
        if (c < 0) return fail("EOF while parsing a value");
        consume_one();
        if (c != *rest) return fail("expected ident");
    }
    return true;
}

bool Tokenizer::read_null() {
    ++cur_;
    return ident("ull");
}

bool Tokenizer::read_bool(bool& value) {
    // peek() has already told t from f, so the first byte alone gives the value; ident() then
    // checks the spelling.
    value = *cur_ == 't';
    ++cur_;
    return ident(value ? "rue" : "alse");
}

bool Tokenizer::read_string(std::string_view& text) {
    ++cur_;
    return read_string_body(text);
}

// Starts after the opening quote. A string that lies whole in the buffer and has no escapes is
// returned as a view of the buffer without copying. Otherwise its pieces are gathered in scratch_,
// and start marks the beginning of the piece not yet copied. For ab\ncd the first piece is ab,
// read_escape() adds the newline, and cd is appended at the closing quote.
bool Tokenizer::read_string_body(std::string_view& out) {
    const char* start = cur_;
    bool copied = false;
    // The first call assigns, which also clears what an earlier string left in scratch_; later
    // calls append.
    auto flush = [&](const char* upto) {
        if (!copied) {
            scratch_.assign(start, upto);
            copied = true;
        } else {
            scratch_.append(start, upto);
        }
    };
    for (;;) {
        const char* p = scan::string_plain(cur_, end_);
        cur_ = p;
        if (p == end_) {
            // The piece has to be saved before refill() overwrites the buffer, and start then has
            // to point into the new bytes.
            flush(p);
            if (!refill()) return fail("EOF while parsing a string");
            start = cur_;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (!copied) {
                out = std::string_view(start, static_cast<std::size_t>(p - start));
            } else {
                scratch_.append(start, p);
                out = scratch_;
            }
            ++cur_;
            return true;
        }
        if (c == '\\') {
            // The text before the backslash goes in first, because read_escape() appends straight
            // to scratch_ and may itself refill the buffer.
            flush(p);
            ++cur_;
            if (!read_escape()) return false;
            start = cur_;
            continue;
        }
        if (c < 0x20) {
            // consume_one() rather than ++cur_, since the control character may be a newline,
            // which has to be counted for the error position.
            consume_one();
            return fail(kControl);
        }
        unsigned char lo, hi;
        // lo and hi bound the second byte of the sequence, which depends on the first; later bytes
        // are checked against 80 to BF. A length of 0 means the byte cannot start a sequence.
        int len = utf8_length(c, lo, hi);
        if (len == 0) {
            ++cur_;
            return fail("invalid unicode code point");
        }
        // The sequence is complete in the buffer, so it is checked in place and stays part of the
        // current piece. On a bad byte cur_ is put just after it, which makes that byte the error
        // position.
        if (end_ - cur_ >= len) {
            const unsigned char* q = reinterpret_cast<const unsigned char*>(cur_);
            if (q[1] < lo || q[1] > hi) {
                cur_ += 2;
                return fail("invalid unicode code point");
            }
            for (int k = 2; k < len; ++k) {
                if (q[k] < 0x80 || q[k] > 0xBF) {
                    cur_ += k + 1;
                    return fail("invalid unicode code point");
                }
            }
            cur_ += len;
            continue;
        }
        flush(cur_);
        if (!utf8_slow(start, copied)) return false;
    }
}

// A UTF-8 sequence that crosses the end of the buffer: taken byte by byte into scratch_.
bool Tokenizer::utf8_slow(const char*& start, bool& copied) {
    // Bytes are collected here because a refill in the middle drops those already consumed from
    // the buffer.
    unsigned char seq[4];
    seq[0] = static_cast<unsigned char>(*cur_);
    unsigned char lo, hi;
    int len = utf8_length(seq[0], lo, hi);
    ++cur_;
    for (int k = 1; k < len; ++k) {
        if (cur_ == end_ && !refill()) return fail("EOF while parsing a string");
        unsigned char b = static_cast<unsigned char>(*cur_++);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return fail("invalid unicode code point");
        seq[k] = b;
    }
    scratch_.append(reinterpret_cast<const char*>(seq), static_cast<std::size_t>(len));
    copied = true;
    // The sequence is already in scratch_, so the next piece has to begin after it or its last
    // bytes would be appended twice.
    start = cur_;
    return true;
}

// Takes the digits one at a time through peek_byte(), so an escape may cross the end of the
// buffer. 00e9 goes through 0, 0, 0xE to 0xE9.
bool Tokenizer::read_hex4(std::uint32_t& value) {
    value = 0;
    for (int k = 0; k < 4; ++k) {
        int c = peek_byte();
        if (c < 0) return fail("EOF while parsing a string");
        consume_one();
        int h = hex_value(c);
        if (h < 0) return fail("unexpected end of hex escape");
        value = (value << 4) | static_cast<std::uint32_t>(h);
    }
    return true;
}

// Stands after the backslash and appends the decoded character to scratch_.
bool Tokenizer::read_escape() {
    int c = peek_byte();
    if (c < 0) return fail("EOF while parsing a string");
    consume_one();
    switch (c) {
        case '"': scratch_ += '"'; return true;
        case '\\': scratch_ += '\\'; return true;
        case '/': scratch_ += '/'; return true;
        case 'b': scratch_ += '\b'; return true;
        case 'f': scratch_ += '\f'; return true;
        case 'n': scratch_ += '\n'; return true;
        case 'r': scratch_ += '\r'; return true;
        case 't': scratch_ += '\t'; return true;
        case 'u': break;
        default: return fail("invalid escape");
    }
    std::uint32_t n;
    if (!read_hex4(n)) return false;
    // A low surrogate has meaning only after a high one, so it cannot come first.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail("invalid unicode code point");
    if (n >= 0xD800 && n <= 0xDBFF) {
        for (char expect : {'\\', 'u'}) {
            int b = peek_byte();
            if (b < 0) return fail("EOF while parsing a string");
            consume_one();
            if (b != expect) return fail("lone leading surrogate in hex escape");
        }
        std::uint32_t n2;
        if (!read_hex4(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) return fail("lone leading surrogate in hex escape");
        // Each half carries 10 bits. For D83D and DE00 this is (0x3D << 10 | 0x200) + 0x10000 =
        // 0x1F600.
        n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    }
    append_utf8(scratch_, n);
    return true;
}

bool Tokenizer::skip_string() {
    ++cur_;
    for (;;) {
        const char* p = scan::skipped_plain(cur_, end_);
        cur_ = p;
        if (p == end_) {
            if (!refill()) return fail("EOF while parsing a string");
            continue;
        }
        char c = *p;
        if (c == '"') {
            ++cur_;
            return true;
        }
        if (c == '\\') {
            ++cur_;
            int e = peek_byte();
            if (e < 0) return fail("EOF while parsing a string");
            consume_one();
            switch (e) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u': {
                    std::uint32_t ignored;
                    if (!read_hex4(ignored)) return false;
                    break;
                }
                default: return fail("invalid escape");
            }
            continue;
        }
        consume_one();
        return fail(kControl);
    }
}

bool Tokenizer::begin_array(Cursor& cursor) {
    // The opening bracket takes one level and the matching end operation gives it back. This
    // bounds the recursion of codecs and read_content() on nested input.
    if (--remaining_depth_ == 0) return fail_peek("recursion limit exceeded");
    ++cur_;
    cursor.first = true;
    return true;
}

// Stops at the first byte of the next element or at the closing bracket, which is left for
// end_array() to consume.
bool Tokenizer::next_element(Cursor& cursor, bool& has) {
    int c = peek_ws_byte();
    if (c < 0) return fail_peek("EOF while parsing a list");
    if (c == ']') {
        has = false;
        return true;
    }
    // No comma is due before the first element. Whether the byte can start a value is left to the
    // element's own read, so "[," fails there with "expected value".
    if (cursor.first) {
        cursor.first = false;
        has = true;
        return true;
    }
    if (c != ',') return fail_peek("expected `,` or `]`");
    ++cur_;
    c = peek_ws_byte();
    if (c == ']') return fail_peek("trailing comma");
    if (c < 0) return fail_peek("EOF while parsing a value");
    has = true;
    return true;
}

bool Tokenizer::end_array(Cursor&) {
    ++cur_;
    ++remaining_depth_;
    return true;
}

// Closes a record written as an array, where the members are counted by the record and not by
// next_element(). It does the work of end_array() too, including the depth. With two members read,
// [1,2,3] fails as "trailing characters" and [1,2,] as "trailing comma".
bool Tokenizer::end_record_array(Cursor&, std::size_t) {
    int c = peek_ws_byte();
    if (c == ']') {
        ++cur_;
        ++remaining_depth_;
        return true;
    }
    if (c == ',') {
        ++cur_;
        return fail_peek(peek_ws_byte() == ']' ? "trailing comma" : "trailing characters");
    }
    if (c < 0) return fail_peek("EOF while parsing a list");
    return fail_peek("trailing characters");
}

bool Tokenizer::begin_object(Cursor& cursor) {
    if (--remaining_depth_ == 0) return fail_peek("recursion limit exceeded");
    ++cur_;
    cursor.first = true;
    return true;
}

bool Tokenizer::next_key(Cursor& cursor, std::string_view& key, bool& has) {
    int c = peek_ws_byte();
    if (c < 0) return fail_peek("EOF while parsing an object");
    if (c == '}') {
        has = false;
        return true;
    }
    if (cursor.first) {
        cursor.first = false;
        if (c != '"') return fail_peek("key must be a string");
    } else if (c == ',') {
        ++cur_;
        c = peek_ws_byte();
        if (c == '}') return fail_peek("trailing comma");
        if (c < 0) return fail_peek("EOF while parsing a value");
        if (c != '"') return fail_peek("key must be a string");
    } else {
        return fail_peek("expected `,` or `}`");
    }
    has = true;
    // The key is a view that colon() can already invalidate by refilling, so callers that need it
    // longer copy it first. cur_ stands just after the closing quote, where fail_duplicate()
    // reports.
    return read_string(key);
}

bool Tokenizer::colon() {
    int c = peek_ws_byte();
    if (c == ':') {
        ++cur_;
        return true;
    }
    if (c < 0) return fail_peek("EOF while parsing an object");
    return fail_peek("expected `:`");
}

bool Tokenizer::end_object(Cursor&) {
    ++cur_;
    ++remaining_depth_;
    return true;
}

bool Tokenizer::end_enum_object(Cursor&) {
    int c = peek_ws_byte();
    if (c == '}') {
        ++cur_;
        ++remaining_depth_;
        return true;
    }
    if (c < 0) return fail("EOF while parsing an object");
    return fail("expected value");
}

// Skips a value of any depth: the open arrays and objects are kept as bytes in a string.
bool Tokenizer::skip_value() {
    // Nesting costs one byte here instead of a call, so neither the stack nor remaining_depth_
    // limits it. For {"a":[1]} this grows to "{[" and shrinks back to empty, which ends the skip.
    std::string frames;
    for (;;) {
        int c = peek_ws_byte();
        if (c < 0) return fail_peek("EOF while parsing a value");
        bool opened = false;
        switch (kTables.token[c]) {
            case Token::null:
                ++cur_;
                if (!ident("ull")) return false;
                break;
            case Token::true_:
                ++cur_;
                if (!ident("rue")) return false;
                break;
            case Token::false_:
                ++cur_;
                if (!ident("alse")) return false;
                break;
            case Token::number: {
                Number ignored;
                if (!read_number(ignored)) return false;
                break;
            }
            case Token::string:
                if (!skip_string()) return false;
                break;
            case Token::array:
            case Token::object:
                frames += static_cast<char>(c);
                ++cur_;
                opened = true;
                break;
            default: return fail_peek("expected value");
        }
        if (frames.empty()) return true;
        // Right after an opening bracket the container may close at once, but a comma is wrong
        // there. After a complete value a comma or the closing bracket has to follow.
        bool accept_comma = !opened;
        char frame = frames.back();
        // Close what ends here, then find the start of the next value.
        for (;;) {
            c = peek_ws_byte();
            if (c < 0)
                return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
            if (c == ',' && accept_comma) {
                ++cur_;
                break;
            }
            bool closes = (c == ']' && frame == '[') || (c == '}' && frame == '{');
            if (!closes) {
                if (accept_comma)
                    return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
                // The container was just opened, so this byte starts its first element or key and
                // is left for the code below.
                break;
            }
            ++cur_;
            frames.pop_back();
            if (frames.empty()) return true;
            frame = frames.back();
            accept_comma = true;
        }
        // The outer loop expects a value, so in an object the key and colon are passed first.
        if (frame == '{') {
            c = peek_ws_byte();
            if (c < 0) return fail_peek("EOF while parsing an object");
            if (c != '"') return fail_peek("key must be a string");
            if (!skip_string()) return false;
            if (!colon()) return false;
        }
    }
}

bool Tokenizer::read_content(Value& value) {
    Token t = peek();
    switch (t) {
        case Token::eof: return fail_peek("EOF while parsing a value");
        case Token::null: value.set_null(); return read_null();
        case Token::true_:
        case Token::false_: {
            bool b;
            if (!read_bool(b)) return false;
            value.set_bool(b);
            return true;
        }
        case Token::number: {
            Number n;
            if (!read_number(n)) return false;
            value.set_number(n);
            return true;
        }
        case Token::string: {
            std::string_view s;
            if (!read_string(s)) return false;
            // In place: a temporary value would be built, moved and destroyed per string.
            if (value.kind() != Value::Kind::null) value.set_null();
            value.set_kind(Value::Kind::string);
            value.string().assign(s);
            return true;
        }
        case Token::array: {
            value = Value::array_value();
            Cursor cur;
            if (!begin_array(cur)) return false;
            for (std::size_t i = 0;; ++i) {
                // Pushed before next_element(), so that an error in finding the element names its
                // index as well.
                push_index(i);
                bool has;
                if (!next_element(cur, has)) return false;
                if (!has) {
                    pop();
                    break;
                }
                value.array().emplace_back();
                bool ok = read_content(value.array().back());
                pop();
                if (!ok) return false;
            }
            return end_array(cur);
        }
        case Token::object: {
            value = Value::object_value();
            Cursor cur;
            if (!begin_object(cur)) return false;
            for (;;) {
                bool has;
                std::string_view key;
                if (!next_key(cur, key, has)) return false;
                if (!has) break;
                // Objects read whole are small records: room for a few members at once
                // spares the growth by one, two, four.
                if (value.object().empty()) value.object().reserve(4);
                // The member is added without looking for an equal key, so repeated keys stay as
                // separate members in their order.
                Member& m = value.object().emplace_back();
                m.key.assign(key);
                if (!colon()) return false;
                // m stays in place until pop(), since members are added to this object only by
                // this loop; the path can therefore refer to the key's own text.
                push_stable_key(m.key);
                bool ok = read_content(m.value);
                pop();
                if (!ok) return false;
            }
            return end_object(cur);
        }
        case Token::other: break;
    }
    return fail_peek("expected value");
}

// Scalars are read first, so that the message can quote them and the position lies after them; a
// malformed one reports its own error instead. Arrays and objects are named without being read,
// and the position stays before their bracket.
bool Tokenizer::unexpected(Token token, std::string_view expecting_a, std::string_view expecting_b) {
    std::string found;
    switch (token) {
        case Token::eof: return fail_peek("EOF while parsing a value");
        case Token::other: return fail_peek("expected value");
        case Token::null:
            if (!read_null()) return false;
            found = "null";
            break;
        case Token::true_:
        case Token::false_: {
            bool b;
            if (!read_bool(b)) return false;
            found = b ? "boolean `true`" : "boolean `false`";
            break;
        }
        case Token::number: {
            Number n;
            if (!read_number(n)) return false;
            found = n.found();
            break;
        }
        case Token::string: {
            std::string_view s;
            if (!read_string(s)) return false;
            found = text::found_string(s);
            break;
        }
        case Token::array: found = "sequence"; break;
        case Token::object: found = "map"; break;
    }
    std::string m = "invalid type: ";
    m += found;
    m += ", expected ";
    m += expecting_a;
    m += expecting_b;
    return fail(std::move(m));
}

expected<std::size_t, AnyError> FileReader::fill(char* dst, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, dst, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A read broken off by a signal is tried again; other errors go to refill(), which keeps
        // them in io_.
        if (errno != EINTR) return qls::unexpected(AnyError::from_errno(errno));
    }
}

}  // namespace qls::json

#pragma once
// A small XML tokenizer for the two XML texts the launcher reads: Maven metadata documents
// and the game's log4j event lines. It is incremental (data arrives in chunks or lines and
// a token cut at the end simply waits for more), it never decodes entities, it does not
// check that closing tags match, and after a syntax error the caller can drop what is
// pending and go on with later data. Pending data is capped so that broken input cannot
// grow memory without bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qls::xml {

enum class TokenKind : std::uint8_t {
    element_start,    // "<prefix:local" (the start tag goes on with attributes)
    attribute,        // name="value" inside a start tag
    element_open,     // ">" ending a start tag
    element_empty,    // "/>" ending a start tag
    element_close,    // "</prefix:local>"
    text,             // character data between markup, as written
    cdata,            // the content of "<![CDATA[...]]>"
    comment,          // the content of "<!--...-->"
    declaration,      // "<?xml ...?>"
    processing_instruction,  // "<?target ...?>"
    doctype,          // "<!DOCTYPE ...>", internal subset included
};

struct Token {
    TokenKind kind = TokenKind::text;
    // Names of element starts, attributes and closing tags, split at the first ':'
    // (prefix empty when there is none).
    std::string_view prefix;
    std::string_view local;
    // Attribute value between its quotes, text, CDATA or comment content; the whole
    // inside of a declaration or processing instruction. Nothing is decoded.
    std::string_view value;
    // Stream offsets of the whole token: [begin, end).
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

enum class ErrorKind : std::uint8_t {
    syntax,          // malformed markup
    too_long,        // an unfinished token holds more than the pending cap
    unexpected_end,  // the input ended inside markup
};

struct Error {
    ErrorKind kind = ErrorKind::syntax;
    std::uint64_t offset = 0;  // stream offset where the token in error begins
};

std::string_view error_text(ErrorKind kind);

enum class Status : std::uint8_t { token, need_more, end, error };

struct Next {
    Status status = Status::need_more;
    Token token;  // with Status::token
    Error error;  // with Status::error
};

struct Options {
    // Most bytes an unfinished token may hold while it waits for more data.
    std::size_t max_pending = std::size_t{1} << 20;
    // Every fed piece ends a run of text at its end (line-based logs); otherwise a text
    // run waits for the next '<' or for finish().
    bool feed_ends_text = false;
};

class Reader {
public:
    explicit Reader(Options options = {});

    // A whole document, read in place: tokens view `document`, which must outlive them.
    static Reader over(std::string_view document, Options options = {});

    // Appends data to the stream. Views of earlier tokens become invalid.
    void feed(std::string_view data);
    // No more data comes: text at the end is complete, unfinished markup is an error.
    void finish();

    // The next token, or why there is none. After an error the same error comes back
    // until recover() is called.
    Next next();

    // The data after the last complete token (also after an error).
    std::string_view pending() const { return data_.substr(pos_); }
    // Stream offset of the end of the last complete token.
    std::uint64_t position() const { return base_ + pos_; }
    // Stream offset of the end of everything fed so far.
    std::uint64_t stream_end() const { return base_ + data_.size(); }

    // After an error: drops everything pending and goes on reading the stream as content.
    void recover();

private:
    enum class State : std::uint8_t { content, start_tag };
    enum class Scan : std::uint8_t { done, more, bad };

    Scan scan_content(std::size_t at, Token& t);
    Scan scan_markup(std::size_t at, Token& t);
    Scan scan_start_tag(std::size_t at, Token& t);
    Scan scan_until(std::size_t from, std::string_view terminator, std::size_t& found) const;
    Scan scan_name(std::size_t& at, std::string_view& prefix, std::string_view& local) const;
    Scan scan_doctype(std::size_t at, std::size_t& end) const;
    Next fail(ErrorKind kind, std::size_t at);
    void compact();

    Options options_;
    std::string owned_;      // fed data not yet dropped (unused for a document read in place)
    std::string_view data_;  // the data being read: owned_ or the document
    std::uint64_t base_ = 0;  // stream offset of data_[0]
    std::size_t pos_ = 0;     // end of the last complete token in data_
    State state_ = State::content;
    bool finished_ = false;
    bool failed_ = false;
    Error error_;
};

}  // namespace qls::xml

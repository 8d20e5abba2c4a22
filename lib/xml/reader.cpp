/*
 * Splits a stream of XML text into tokens whose views point into data_. next() picks a scanner by
 * state_: scan_content for text and markup, then, once the name of a start tag is read,
 * scan_start_tag until '>' or '/>' leads back to content. pos_ moves in next() only when a token
 * is whole, so a token cut short is scanned again from its start after feed() adds data. Stream
 * offsets are indexes into data_ plus base_. An error is kept and repeated until recover() drops
 * the buffered data.
 */
#include "xml/reader.hpp"

namespace qls::xml {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up count as name characters, so UTF-8 names pass without being decoded. The cast
// is needed because a signed char would make those bytes negative and fail the comparison.
bool is_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool is_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_name_start(c) || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == ':';
}

// Whether `have` is `want` (1), a proper prefix of it (0), or neither (-1).
int match_prefix(std::string_view have, std::string_view want) {
    // Only the shared length is compared: "<!-" against "<!--" agrees on 3 characters and gives 0,
    // while "<!D" differs at the third and gives -1.
    const std::size_t n = have.size() < want.size() ? have.size() : want.size();
    if (have.substr(0, n) != want.substr(0, n)) return -1;
    return have.size() >= want.size() ? 1 : 0;
}

}  // namespace

std::string_view error_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::syntax: return "malformed markup";
        case ErrorKind::too_long: return "unfinished token longer than the pending limit";
        case ErrorKind::unexpected_end: return "the input ended inside markup";
    }
    return "malformed markup";
}

Reader::Reader(Options options) : options_(options), data_(owned_) {}

Reader Reader::over(std::string_view document, Options options) {
    Reader r(options);
    r.data_ = document;
    r.finished_ = true;
    return r;
}

// Drops the consumed bytes before pos_ and moves base_ by the same amount, so position() does not
// change: base_ 100 with pos_ 7 becomes base_ 107 with pos_ 0.
void Reader::compact() {
    if (data_.data() != owned_.data() || data_.size() != owned_.size()) {
        // Data read in place: keep only what is pending, as our own copy.
        owned_.assign(data_.substr(pos_));
    } else {
        owned_.erase(0, pos_);
    }
    base_ += pos_;
    pos_ = 0;
    // Changing owned_ may move its storage, so the view has to be taken again after each edit.
    data_ = owned_;
}

void Reader::feed(std::string_view data) {
    if (finished_ || data.empty()) return;
    compact();
    owned_.append(data);
    data_ = owned_;
}

void Reader::finish() { finished_ = true; }

// Counts the dropped bytes into base_ before the buffer is cleared, so offsets of later tokens
// still match the stream. finished_ is left alone: after finish(), the following next() reports
// the end.
void Reader::recover() {
    base_ += data_.size();
    owned_.clear();
    data_ = owned_;
    pos_ = 0;
    state_ = State::content;
    failed_ = false;
}

// `at` is an index into data_, turned into a stream offset here. pos_ stays put, so pending()
// still shows the text that failed.
Next Reader::fail(ErrorKind kind, std::size_t at) {
    failed_ = true;
    error_ = Error{kind, base_ + at};
    Next n;
    n.status = Status::error;
    n.error = error_;
    return n;
}

Next Reader::next() {
    Next n;
    if (failed_) {
        n.status = Status::error;
        n.error = error_;
        return n;
    }
    Token t;
    const Scan s = state_ == State::content ? scan_content(pos_, t) : scan_start_tag(pos_, t);
    // The scanners set t.begin before they can fail, so a syntax error points at the token itself,
    // past any white space skipped inside a start tag.
    if (s == Scan::bad) return fail(ErrorKind::syntax, t.begin >= base_ ? t.begin - base_ : pos_);
    if (s == Scan::more) {
        const std::size_t left = data_.size() - pos_;
        if (finished_) {
            // A clean end needs both an empty rest and content state: input that stops after "<a"
            // plus a space has its name read but is still inside the start tag, so it is an error.
            if (left == 0 && state_ == State::content) {
                n.status = Status::end;
                return n;
            }
            return fail(ErrorKind::unexpected_end, pos_);
        }
        // Checked only when no whole token was found, so a complete token may be longer than
        // max_pending.
        if (left > options_.max_pending) return fail(ErrorKind::too_long, pos_);
        n.status = Status::need_more;
        return n;
    }
    pos_ = static_cast<std::size_t>(t.end - base_);
    n.status = Status::token;
    n.token = t;
    return n;
}

Reader::Scan Reader::scan_until(std::size_t from, std::string_view terminator,
                                std::size_t& found) const {
    found = data_.find(terminator, from);
    return found == std::string_view::npos ? Scan::more : Scan::done;
}

// On success `at` is left just past the name. For "<a:bc>" with `at` 1, the colon is at 2 and the
// scan stops at 5, giving prefix "a" and local "bc". A second colon, or nothing after the colon,
// is bad.
Reader::Scan Reader::scan_name(std::size_t& at, std::string_view& prefix,
                               std::string_view& local) const {
    if (at >= data_.size()) return Scan::more;
    if (!is_name_start(data_[at])) return Scan::bad;
    const std::size_t start = at;
    std::size_t colon = std::string_view::npos;
    while (at < data_.size() && is_name_char(data_[at])) {
        if (data_[at] == ':') {
            if (colon != std::string_view::npos) return Scan::bad;
            colon = at;
        }
        ++at;
    }
    // A name reaching the end of the data may go on in the next piece.
    if (at == data_.size()) return Scan::more;
    const std::string_view name = data_.substr(start, at - start);
    if (colon == std::string_view::npos) {
        prefix = {};
        local = name;
    } else {
        prefix = name.substr(0, colon - start);
        local = name.substr(colon - start + 1);
        if (local.empty()) return Scan::bad;
    }
    return Scan::done;
}

Reader::Scan Reader::scan_content(std::size_t at, Token& t) {
    t.begin = base_ + at;
    if (at >= data_.size()) return Scan::more;
    if (data_[at] == '<') return scan_markup(at, t);
    std::size_t lt = data_.find('<', at);
    if (lt == std::string_view::npos) {
        // Without feed_ends_text, text with no '<' after it may go on in the next piece, so it is
        // held back until finish() has been called.
        if (!options_.feed_ends_text && !finished_) return Scan::more;
        lt = data_.size();
    }
    t.kind = TokenKind::text;
    t.value = data_.substr(at, lt - at);
    t.end = base_ + lt;
    return Scan::done;
}

// Tells the markup apart by the character after '<'. Each branch returns more while the data could
// still become its construct, so a cut at any byte is not mistaken for an error.
Reader::Scan Reader::scan_markup(std::size_t at, Token& t) {
    const std::string_view rest = data_.substr(at);
    if (rest.size() < 2) return Scan::more;
    std::size_t found = 0;
    switch (rest[1]) {
        case '!': {
            // A bare "<!" is a proper prefix of all three openers, so this first test already
            // answers more. "<!D" fails here and for CDATA, and waits at the DOCTYPE test.
            if (int m = match_prefix(rest, "<!--"); m >= 0) {
                if (m == 0) return Scan::more;
                // The search starts after the opener, so its own dashes cannot close the comment.
                // In "<!--x-->" at 0, found is 5, the value is 1 byte and the token ends at 8.
                if (scan_until(at + 4, "-->", found) == Scan::more) return Scan::more;
                t.kind = TokenKind::comment;
                t.value = data_.substr(at + 4, found - at - 4);
                t.end = base_ + found + 3;
                return Scan::done;
            }
            if (int m = match_prefix(rest, "<![CDATA["); m >= 0) {
                if (m == 0) return Scan::more;
                if (scan_until(at + 9, "]]>", found) == Scan::more) return Scan::more;
                t.kind = TokenKind::cdata;
                t.value = data_.substr(at + 9, found - at - 9);
                t.end = base_ + found + 3;
                return Scan::done;
            }
            if (int m = match_prefix(rest, "<!DOCTYPE"); m >= 0) {
                if (m == 0) return Scan::more;
                std::size_t end = 0;
                if (Scan s = scan_doctype(at + 9, end); s != Scan::done) return s;
                t.kind = TokenKind::doctype;
                // The value runs from after "<!" up to the closing '>': "<!DOCTYPE a>" gives end
                // 11 and the value "DOCTYPE a".
                t.value = data_.substr(at + 2, end - at - 2);
                t.end = base_ + end + 1;
                return Scan::done;
            }
            return Scan::bad;
        }
        case '?': {
            std::size_t i = at + 2;
            std::string_view prefix, local;
            if (Scan s = scan_name(i, prefix, local); s != Scan::done) return s;
            if (!prefix.empty()) return Scan::bad;
            if (scan_until(i, "?>", found) == Scan::more) return Scan::more;
            // The target must be followed by white space or directly by "?>": "<?a?>" passes with
            // found equal to i, "<?a+?>" does not.
            if (found > i && !is_space(data_[i])) return Scan::bad;
            t.kind = local == "xml" ? TokenKind::declaration : TokenKind::processing_instruction;
            t.local = local;
            t.value = data_.substr(at + 2, found - at - 2);
            t.end = base_ + found + 2;
            return Scan::done;
        }
        case '/': {
            std::size_t i = at + 2;
            if (Scan s = scan_name(i, t.prefix, t.local); s != Scan::done) return s;
            while (i < data_.size() && is_space(data_[i])) ++i;
            if (i >= data_.size()) return Scan::more;
            if (data_[i] != '>') return Scan::bad;
            t.kind = TokenKind::element_close;
            t.end = base_ + i + 1;
            return Scan::done;
        }
        default: {
            std::size_t i = at + 1;
            if (Scan s = scan_name(i, t.prefix, t.local); s != Scan::done) return s;
            t.kind = TokenKind::element_start;
            t.end = base_ + i;
            // Set only after the whole name was read. A name cut at the end of the data returns
            // above with the state still content, so the retry begins again at '<'.
            state_ = State::start_tag;
            return Scan::done;
        }
    }
}

Reader::Scan Reader::scan_start_tag(std::size_t at, Token& t) {
    std::size_t i = at;
    while (i < data_.size() && is_space(data_[i])) ++i;
    // The token begins after the white space, but pos_ still lies before it. A retry therefore
    // sees the space again, which the separator check below depends on.
    t.begin = base_ + i;
    if (i >= data_.size()) return Scan::more;
    const char c = data_[i];
    if (c == '>') {
        t.kind = TokenKind::element_open;
        t.end = base_ + i + 1;
        state_ = State::content;
        return Scan::done;
    }
    if (c == '/') {
        // A lone '/' at the end of the data may still become "/>".
        if (i + 1 >= data_.size()) return Scan::more;
        if (data_[i + 1] != '>') return Scan::bad;
        t.kind = TokenKind::element_empty;
        t.end = base_ + i + 2;
        state_ = State::content;
        return Scan::done;
    }
    // Attributes are separated from the name and from each other by white space.
    if (i == at || !is_name_start(c)) return Scan::bad;
    if (Scan s = scan_name(i, t.prefix, t.local); s != Scan::done) return s;
    while (i < data_.size() && is_space(data_[i])) ++i;
    if (i >= data_.size()) return Scan::more;
    if (data_[i] != '=') return Scan::bad;
    ++i;
    while (i < data_.size() && is_space(data_[i])) ++i;
    if (i >= data_.size()) return Scan::more;
    const char quote = data_[i];
    if (quote != '"' && quote != '\'') return Scan::bad;
    // Only the quote that opened the value closes it, so the other kind may appear inside.
    const std::size_t close = data_.find(quote, i + 1);
    if (close == std::string_view::npos) {
        // A '<' can never be part of a value, so the error shows without waiting.
        if (data_.find('<', i + 1) != std::string_view::npos) return Scan::bad;
        return Scan::more;
    }
    const std::string_view value = data_.substr(i + 1, close - i - 1);
    // Covers a '<' before the closing quote; the check above covers a value whose closing quote
    // has not arrived.
    if (value.find('<') != std::string_view::npos) return Scan::bad;
    t.kind = TokenKind::attribute;
    t.value = value;
    t.end = base_ + close + 1;
    return Scan::done;
}

// Finds the '>' that ends the doctype, skipping quoted text and the bracketed internal subset. In
// "[<!ENTITY a '>'>]>" the first '>' is quoted, the second is at depth 1, and the last, after ']'
// brings depth back to 0, is the end.
Reader::Scan Reader::scan_doctype(std::size_t at, std::size_t& end) const {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = at; i < data_.size(); ++i) {
        const char c = data_[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth < 0) return Scan::bad;
        } else if (c == '>' && depth == 0) {
            end = i;
            return Scan::done;
        }
    }
    return Scan::more;
}

}  // namespace qls::xml

/*
 * Renders JSON errors, their paths and the values they quote as text, and boxes them as AnyError.
 * An error is either a message with a position or the byte source's own failure, which
 * to_any_error passes on without adding a position or path. The functions in namespace text build
 * the fragments that go into the messages: numbers, strings and lists of names.
 */
#include "json/error.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qls::json {

Error Error::io(AnyError cause) {
    Error e;
    // The text is taken before cause is moved from.
    e.message_ = cause.text();
    e.io_ = std::move(cause);
    return e;
}

std::string Error::text() const {
    if (io_) return io_->text();
    if (position_.line == 0) return message_;
    std::string out = message_;
    out += " at line ";
    out += std::to_string(position_.line);
    out += " column ";
    out += std::to_string(position_.column);
    return out;
}

bool Path::is_blank() const {
    for (const Segment& s : segments_)
        if (s.kind != Segment::Kind::unknown) return false;
    return true;
}

// A name gets a dot before it unless it comes first, an index gets none: key a, index 3, key b
// gives "a[3].b", and a leading index gives "[3].b".
std::string Path::text() const {
    if (segments_.empty()) return ".";
    std::string out;
    bool first = true;
    for (const Segment& s : segments_) {
        if (s.kind == Segment::Kind::index) {
            out += '[';
            out += std::to_string(s.index);
            out += ']';
        } else {
            if (!first) out += '.';
            if (s.kind == Segment::Kind::unknown)
                out += '?';
            else
                out += s.key;
        }
        first = false;
    }
    return out;
}

std::string JsonPathError::text() const {
    if (path_.is_blank()) return error_.text();
    return path_.text() + ": " + error_.text();
}

AnyError to_any_error(const Error& error) {
    if (const AnyError* io = error.io_error()) return *io;
    return AnyError::json(error.text());
}

AnyError to_any_error(const JsonPathError& error) {
    if (const AnyError* io = error.error().io_error()) return *io;
    return AnyError::json(error.error().text(), error.path().text(), !error.path().is_blank());
}

namespace text {

std::string format_f64(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero has no leading digit to place by its exponent, so it is handled apart, keeping the sign
    // of -0.0.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // at most 17 of them, so 64 bytes suffice.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp10 = 0;
    std::string_view ev = sci.substr(e + 1);
    // from_chars takes a minus sign but no plus.
    if (!ev.empty() && ev.front() == '+') ev.remove_prefix(1);
    std::from_chars(ev.data(), ev.data() + ev.size(), exp10);
    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
    const int k = kk - length;
    // Whole numbers: 1500 has digits 15 and exp10 3, so kk is 4 and k is 2, which gives "1500.0".
    // 1e16 has kk 17 and goes on to the exponent form.
    if (0 <= k && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        // The point falls within the digits: 12.5 has digits 125 and kk 2.
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        // Small values get -kk zeros after the point: 0.0015 has digits 15 and kk -2. 1.5e-6 has
        // kk -5 and takes the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += digits[0];
        out += '.';
        out += digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

namespace {
void append_hex_escape(std::string& out, std::uint32_t cp) {
    static const char* hex = "0123456789abcdef";
    out += "\\u{";
    char tmp[8];
    int n = 0;
    // Digits come out lowest first and are then written backwards. The do loop gives zero one
    // digit, and 32 bits need at most the 8 places of tmp.
    do {
        tmp[n++] = hex[cp & 0xF];
        cp >>= 4;
    } while (cp != 0);
    while (n > 0) out += tmp[--n];
    out += '}';
}
}  // namespace

std::string found_string(std::string_view s) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    append_hex_escape(out, c);
                } else if (c == 0xC2 && i + 1 < s.size() &&
                           static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                    // C1 control characters (U+0080..U+009F)
                    append_hex_escape(out, static_cast<unsigned char>(s[i + 1]));
                    // The second byte is used up as well. After 0xC2 its value is the code point
                    // itself: U+0085 is C2 85.
                    ++i;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string variant_list(const std::string_view* names, std::size_t count) {
    std::string out;
    auto quoted = [&](std::string_view n) {
        out += '`';
        out += n;
        out += '`';
    };
    if (count == 0) return "there are no variants";
    if (count == 1) {
        quoted(names[0]);
    } else if (count == 2) {
        quoted(names[0]);
        out += " or ";
        quoted(names[1]);
    } else {
        out += "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out += ", ";
            quoted(names[i]);
        }
    }
    return out;
}

}  // namespace text
}  // namespace qls::json

#include "output/display.hpp"

#include <charconv>
#include <cmath>

#include "core/utf8.hpp"

namespace qls::output {

void append_utf8_lossy(std::string& out, std::string_view bytes) {
    std::size_t start = 0, i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        // A result of 0 marks an invalid sequence and `bad` is then the distance to skip; it must
        // be at least 1, or the loop would not advance.
        const std::size_t n = utf8_sequence(bytes.substr(i), bad);
        if (n != 0) {
            i += n;
            continue;
        }
        out.append(bytes.substr(start, i - start));
        out += "\xEF\xBF\xBD";
        i += bad;
        start = i;
    }
    out.append(bytes.substr(start));
}

void append_float(std::string& out, double value, bool single_precision) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    char buf[400];  // the longest fixed form of a double is 309 integral digits + sign
    // The cast decides the digits: 0.1f printed as a double would give 0.10000000149011612, as a
    // float it gives 0.1.
    const auto r = single_precision
                       ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                       std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void escape_machine(std::string& out, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\t' && c != '\n') continue;
        out.append(value.substr(start, i - start));
        out += c == '\t' ? "\\t" : "\\n";
        start = i + 1;
    }
    out.append(value.substr(start));
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_c0_or_del(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// The code point of a valid 3-byte sequence when it is a bidirectional embedding, override
// or isolate (U+202A-U+202E, U+2066-U+2069), which reorders what the terminal shows after
// it; else 0.
char32_t bidi_control(std::string_view seq) {
    if (seq.size() != 3 || static_cast<unsigned char>(seq[0]) != 0xE2) return 0;
    const auto b1 = static_cast<unsigned char>(seq[1]), b2 = static_cast<unsigned char>(seq[2]);
    const char32_t code = 0x2000 | (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F);
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ? code : 0;
}

void append_code_point_escape(std::string& out, char32_t code) {
    out += "\\u{";
    bool digits = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const auto nibble = static_cast<unsigned>(code >> shift) & 0xF;
        if (nibble == 0 && !digits && shift > 4) continue;  // at least two digits, as in "\u{9b}"
        digits = true;
        out += kHex[nibble];
    }
    out += '}';
}

}  // namespace

void escape_human(std::string& out, std::string_view text) {
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7F) || c == '\t') {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = c < 0x80 ? 1 : utf8_sequence(text.substr(i), bad);
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        const char32_t bidi = n == 3 ? bidi_control(text.substr(i, 3)) : 0;
        if (n != 0 && !c1 && bidi == 0 && !is_c0_or_del(c)) {
            i += n;
            continue;
        }
        out.append(text.substr(start, i - start));
        if (c1 || bidi != 0) {
            append_code_point_escape(out, c1 ? static_cast<unsigned char>(text[i + 1]) : bidi);
            i += n;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            ++i;
        }
        start = i;
    }
    out.append(text.substr(start));
}

void escape_human_lines(std::string& out, std::string_view text, std::string_view continuation) {
    if (text.ends_with('\n')) text.remove_suffix(1);  // the drawn line ends there anyway
    for (;;) {
        const std::size_t feed = text.find('\n');
        escape_human(out, text.substr(0, feed));
        if (feed == std::string_view::npos) return;
        out += '\n';
        out += continuation;
        text.remove_prefix(feed + 1);
    }
}

namespace detail {

void append_signed(std::string& out, long long value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void append_unsigned(std::string& out, unsigned long long value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string_view copy_until_place(std::string& out, std::string_view tmpl, bool& found) {
    found = false;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        const bool doubled = i + 1 < tmpl.size() && tmpl[i + 1] == c;
        if (c == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
            found = true;
            return tmpl.substr(i + 2);
        }
        out.push_back(c);
        // A doubled brace is consumed as a pair, so "{{}}" gives "{}" and is not taken for a
        // place; a lone brace is copied as it is.
        i += (c == '{' || c == '}') && doubled ? 2 : 1;
    }
    return {};
}

}  // namespace detail
}  // namespace qls::output

/*
 * Appends text forms of values to a caller's string, keeping what it already holds. The functions
 * that rewrite text share one scheme: `i` scans, `start` marks the first byte not yet copied, and
 * a byte that must change first flushes the run before it. The template scanner stops at one place
 * per call, so the header's format functions can append a value between two calls.
 */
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
        if (n != 0 && !c1 && !is_c0_or_del(c)) {
            i += n;
            continue;
        }
        out.append(text.substr(start, i - start));
        if (c1) {
            const auto code = static_cast<unsigned char>(text[i + 1]);
            out += "\\u{";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            out += '}';
            i += 2;
        } else {
            // Only one byte is consumed, even of a longer invalid sequence, and the next pass
            // judges the rest anew: E2 82 before a letter becomes \xe2\x82.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            ++i;
        }
        start = i;
    }
    out.append(text.substr(start));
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

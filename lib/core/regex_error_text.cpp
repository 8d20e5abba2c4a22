/*
 * Renders a syntax fault as the pattern's text with carets under the faulty span, followed by the
 * description. Byte offsets become line and column positions first, and these decide where the
 * carets go. A pattern without a line feed is merely indented; one with a line feed gets numbered
 * lines between dividers, and a span crossing lines is described in a sentence instead of carets.
 */
#include "core/regex_error_text.hpp"

#include <algorithm>
#include <vector>

namespace qls {
namespace {

struct Position {
    std::size_t line = 1;    // 1-based
    std::size_t column = 1;  // 1-based, in characters
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

Position position_of(std::string_view pattern, std::size_t offset) {
    Position p;
    for (std::size_t i = 0; i < offset && i < pattern.size(); ++i) {
        if (pattern[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else if (!is_continuation(pattern[i])) {
            // Only the first byte of a UTF-8 character advances the column, so a two-byte letter
            // takes one caret.
            ++p.column;
        }
    }
    return p;
}

// Lines as shown: split at "\n", a final empty piece dropped, a trailing "\r" hidden.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string left_pad(std::size_t n, std::size_t width) {
    std::string digits = std::to_string(n);
    // The comparison keeps the unsigned subtraction from wrapping when the digits are wider than
    // `width`.
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

}  // namespace

std::string regex_syntax_error_text(std::string_view pattern, std::size_t begin, std::size_t end,
                                    std::string_view description) {
    end = std::max(begin, end);
    const Position first = position_of(pattern, begin);
    const Position last = position_of(pattern, end);
    const bool one_line = first.line == last.line;

    const std::vector<std::string_view> lines = split_lines(pattern);
    // split_lines drops the empty piece after a final line feed, yet a position can fall there, so
    // it counts towards the number width: "a\n" is shown as "1: a".
    std::size_t line_count = lines.size() + (!pattern.empty() && pattern.back() == '\n' ? 1 : 0);
    const std::size_t number_width = line_count <= 1 ? 0 : std::to_string(line_count).size();
    // Matches the margin written before each line: four spaces, or the padded number plus ": ".
    const std::size_t note_indent = number_width == 0 ? 4 : 2 + number_width;

    std::string notated;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (number_width > 0)
            notated += left_pad(i + 1, number_width) + ": ";
        else
            notated += "    ";
        notated += lines[i];
        notated += '\n';
        if (one_line && first.line == i + 1) {
            // For "a(b" with the span 1 to 2, the columns are 2 and 3: 4 + 2 - 1 = 5 spaces, then
            // one caret under the "(". An empty span still gets one caret.
            notated.append(note_indent + first.column - 1, ' ');
            notated.append(std::max<std::size_t>(1, last.column - first.column), '^');
            notated += '\n';
        }
    }

    std::string out = "regex parse error:\n";
    if (pattern.find('\n') == std::string_view::npos) {
        out += notated;
    } else {
        const std::string divider(79, '~');
        out += divider + '\n' + notated + divider + '\n';
        if (!one_line) {
            // `end` is exclusive, so one is taken off its column to name the last character
            // covered.
            out += "on line " + std::to_string(first.line) + " (column " + std::to_string(first.column) +
                   ") through line " + std::to_string(last.line) + " (column " +
                   std::to_string(last.column - 1) + ")\n";
        }
    }
    out += "error: ";
    out += description;
    return out;
}

}  // namespace qls

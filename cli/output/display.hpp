#pragma once
// Text forms of the values that output entries carry: the display form shared by human
// templates, machine arguments and table cells, the machine escaping, and "{}" templates.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/any_error.hpp"

namespace qls::output {

// Appends `bytes` as UTF-8, each invalid sequence replaced by U+FFFD (one replacement per
// maximal invalid prefix, so the result is what a lossy decoder would produce).
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Appends the shortest decimal text that reads back as the same value, never in exponent
// form ("2", "0.5", "750000", "inf").
void append_float(std::string& out, double value, bool single_precision);

// Appends `value` with every tab written as backslash-t and every line feed as backslash-n;
// nothing else is escaped.
void escape_machine(std::string& out, std::string_view value);

// Appends a human text so that it cannot drive the terminal: every control character but
// the tab (C0, DEL and ESC as "\x1b", C1 as "\u{9b}"), every bidirectional embedding,
// override and isolate (as "\u{202e}"; they reorder what follows them) and every byte that
// is not UTF-8 (an 8-bit terminal reads 0x9B as a control) is written as visible escape text.
void escape_human(std::string& out, std::string_view text);

// The same for a text of several lines (a program's captured output): its line feeds stay,
// each followed by `continuation` so the next line starts under the first, and one final
// line feed is left to the drawn line's own end.
void escape_human_lines(std::string& out, std::string_view text, std::string_view continuation);

namespace detail {
void append_signed(std::string& out, long long value);
void append_unsigned(std::string& out, unsigned long long value);
}  // namespace detail

// The display form of one value. Types of other modules join in by declaring
// `void append_display(std::string&, const T&)` in their own namespace (found by lookup
// through the argument's namespace).
template <class T>
void append_value(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        out.push_back(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        detail::append_signed(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        detail::append_unsigned(out, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        append_float(out, static_cast<double>(value), std::is_same_v<T, float>);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out.append(std::string_view(value));
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        append_utf8_lossy(out, value.native());
    } else if constexpr (std::is_same_v<T, AnyError>) {
        out += value.display();
    } else {
        append_display(out, value);
    }
}

template <class T>
std::string to_text(const T& value) {
    std::string s;
    append_value(s, value);
    return s;
}

namespace detail {
// Copies `tmpl` up to its next "{}" place ("{{" and "}}" stand for single braces) and
// returns the rest after that place; `found` tells whether a place was reached (else the
// whole template was copied and the result is empty).
std::string_view copy_until_place(std::string& out, std::string_view tmpl, bool& found);

inline void format_rest(std::string& out, std::string_view tmpl) {
    bool found = false;
    while (!tmpl.empty()) {
        tmpl = copy_until_place(out, tmpl, found);
        if (found) out += "{}";  // a place without a value stays as written
    }
}

template <class First, class... Rest>
void format_rest(std::string& out, std::string_view tmpl, const First& first, const Rest&... rest) {
    bool found = false;
    tmpl = copy_until_place(out, tmpl, found);
    if (!found) return;  // more values than places: the rest are left out
    append_value(out, first);
    format_rest(out, tmpl, rest...);
}
}  // namespace detail

// Appends `tmpl` with its "{}" places filled by the values in order.
template <class... Args>
void format_into(std::string& out, std::string_view tmpl, const Args&... args) {
    detail::format_rest(out, tmpl, args...);
}

template <class... Args>
std::string format(std::string_view tmpl, const Args&... args) {
    std::string s;
    format_into(s, tmpl, args...);
    return s;
}

}  // namespace qls::output

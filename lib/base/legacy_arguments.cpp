/*
 * Supplies argument templates as plain strings: a fixed list, a text cut at white space, and a
 * text with its path placeholder filled in. Splitting decodes UTF-8 one code point at a time, so
 * multi-byte spaces separate parts too.
 */
#include "base/legacy_arguments.hpp"

#include <cstdint>
#include <utility>

namespace qls::base {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point at text[i] and its length in bytes; a byte that starts no valid sequence
// counts as itself (it is no white space either way).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
    // Plain char may be signed; the cast keeps bytes from 0x80 up positive for the comparisons and
    // shifts below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n <= 1 || i + n > text.size()) return {c, 1};
    // The shifted mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. E3 80 80 gives 3, then 0xC0, then 0x3000, the ideographic space.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {c, 1};
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    return {cp, n};
}

}  // namespace

std::vector<std::string> default_jvm_arguments() {
    return {
        "-Djava.library.path=${natives_directory}",
        "-Dminecraft.launcher.brand=${launcher_name}",
        "-Dminecraft.launcher.version=${launcher_version}",
        "-cp",
        "${classpath}",
    };
}

std::vector<std::string> split_legacy_arguments(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;  // of the current part
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [cp, len] = code_point_at(text, i);
        if (is_white_space(cp)) {
            // Adjacent spaces make no empty part. In "a", two spaces, "b", the second space finds
            // i equal to start and adds nothing.
            if (i > start) parts.emplace_back(text.substr(start, i - start));
            start = i + len;
        }
        i += len;
    }
    if (text.size() > start) parts.emplace_back(text.substr(start));
    return parts;
}

std::string logger_argument(std::string_view argument, std::string_view path) {
    static constexpr std::string_view key = "${path}";
    std::string out;
    std::size_t pos = 0;
    // The search resumes after the key in `argument`, not in `out`, so a path that itself contains
    // "${path}" is not expanded again.
    for (std::size_t at; (at = argument.find(key, pos)) != std::string_view::npos; pos = at + key.size()) {
        out.append(argument, pos, at - pos);
        out.append(path);
    }
    out.append(argument, pos, std::string_view::npos);
    return out;
}

}  // namespace qls::base

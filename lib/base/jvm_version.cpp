/*
 * Turns what a Java runtime prints about itself into a version text, a major and a verdict on
 * whether it fits. parse_java_version_output finds the quoted text and then reads its major; if
 * either step fails it returns nothing, and check_jvm leaves that candidate without a version. The
 * quoted text is a view into the output until ProbedVersion copies it.
 */
#include "base/jvm_version.hpp"

#include <charconv>

#include "core/utf8.hpp"

namespace qls::base {
namespace {

// Decimal digits with an optional leading "+", fitting 32 bits.
std::optional<std::uint32_t> parse_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    // from_chars would stop quietly at the first other character, so "17-ea" is turned down here,
    // as is a second "+".
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Digits alone can still be too large: 4294967296 does not fit and gives no number.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string_view> quoted_java_version(std::string_view output) {
    if (!is_valid_utf8(output)) return std::nullopt;
    while (true) {
        std::size_t nl = output.find('\n');
        std::string_view line = output.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t open = line.find('"');
        if (open != std::string_view::npos) {
            std::size_t close = line.find('"', open + 1);
            if (close != std::string_view::npos) return line.substr(open + 1, close - open - 1);
        }
        if (nl == std::string_view::npos) return std::nullopt;
        output.remove_prefix(nl + 1);
    }
}

std::optional<std::uint32_t> java_major_version(std::string_view v) {
    // Old runtimes say "8u292".
    if (v.find('.') == std::string_view::npos) {
        // In "8u292" the "u" is at index 1, so "8" is parsed; a text with a dot never gets here.
        std::size_t u = v.find('u');
        if (u != std::string_view::npos) return parse_number(v.substr(0, u));
    }
    std::size_t dot = v.find('.');
    auto first = parse_number(v.substr(0, dot));
    if (!first) return std::nullopt;
    // Before 9 the major came second: "1.8.0_292".
    if (*first == 1) {
        if (dot == std::string_view::npos) return std::nullopt;
        std::string_view rest = v.substr(dot + 1);
        // For "1.8.0_292" the rest is "8.0_292", cut at its first dot to "8".
        return parse_number(rest.substr(0, rest.find('.')));
    }
    return first;
}

JvmFit jvm_fit(std::uint32_t major, std::uint32_t required) {
    if (required < 9) return JvmFit{major == required, 0};
    // Must come before the subtraction, which is unsigned and would wrap for a lower major. With
    // 17 required, 21 fits at distance 4.
    if (major < required) return JvmFit{false, 0};
    return JvmFit{true, major - required};
}

std::optional<ProbedVersion> parse_java_version_output(std::string_view output) {
    auto version = quoted_java_version(output);
    if (!version) return std::nullopt;
    auto major = java_major_version(*version);
    if (!major) return std::nullopt;
    return ProbedVersion{std::string(*version), *major};
}

}  // namespace qls::base

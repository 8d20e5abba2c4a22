/*
 * Checks a base URL by cutting it down in steps: forbidden characters, scheme, authority, then
 * host and port. The path after the authority gets only the character check.
 */
#include "core/endpoints.hpp"

#include <algorithm>
#include <cctype>

namespace qls {
namespace {

// Only `text` is lowercased, so `scheme` must be given in lower case.
bool is_scheme(std::string_view text, std::string_view scheme) {
    return std::ranges::equal(text, scheme, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool is_port(std::string_view text) {
    // Five digits keep the value at 99999 or less, so the sum cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool is_endpoint_url(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '?' || c == '#' || c == '\\') return false;
    }
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return false;
    const std::string_view scheme = text.substr(0, separator);
    if (!is_scheme(scheme, "http") && !is_scheme(scheme, "https")) return false;

    std::string_view authority = text.substr(separator + 3);
    authority = authority.substr(0, authority.find('/'));
    // Drops user information first, since its colon would pass for the port's: "u:p@host:80"
    // becomes "host:80".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    // An IPv6 literal holds colons of its own, so its port comes after the bracket.
    std::size_t host_end = authority.find(':');
    // For "[::1]:8080" close is 4 and host_end 5, leaving "8080" as the port.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        host_end = close + 1;
        if (host_end < authority.size() && authority[host_end] != ':') return false;
    }
    if (host_end == 0) return false;
    // Without a port host_end is npos or the size; "host:" goes on and fails as an empty port.
    if (host_end >= authority.size()) return !authority.empty();
    return is_port(authority.substr(host_end + 1));
}

}  // namespace qls

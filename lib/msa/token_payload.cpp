/*
 * Reads the middle part of a dotted token in two stages, strict base64url to bytes and then JSON
 * to a record. Splitting and encoding faults come back as Unknown errors with a fixed text, while
 * a JSON fault is boxed as Internal with the reader's own error.
 */
#include <optional>
#include <string>

#include "json/json.hpp"
#include "msa/sign_in.hpp"

namespace qls::msa {
namespace {

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// URL-safe base64 without padding, strict: no "=", no lone trailing character, and the
// unused low bits of the last character must be zero.
std::optional<std::string> decode_base64url(std::string_view text) {
    // One leftover character carries 6 bits, too few for a byte; leftovers of two or three give
    // one or two bytes.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        const int v = base64url_value(c);
        if (v < 0) return std::nullopt;
        // Older bits may shift out of the top harmlessly: at most 12 low bits are still pending
        // here, and unsigned shifts just drop the rest.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Leaves 0, 2 or 4 spare bits to test. "TWE" gives "Ma" with spare bits 00, while "TWF" leaves
    // 01 and is refused, so each byte string has one accepted spelling.
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

expected<MinecraftToken, AuthError> decode_token_payload(std::string_view token) {
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    // Exactly two dots are required. The third part may be empty, as its content is not looked at.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return unexpected(AuthError::unknown("Malformed token."));
    auto payload = decode_base64url(token.substr(first + 1, second - first - 1));
    if (!payload) return unexpected(AuthError::unknown("Invalid token payload encoding."));
    auto decoded = json::from_text<MinecraftToken>(*payload);
    if (!decoded) return unexpected(AuthError::internal(json::to_any_error(decoded.error())));
    return std::move(*decoded);
}

}  // namespace qls::msa

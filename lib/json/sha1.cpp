#include "json/sha1.hpp"

namespace qls::json {

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Sha1> parse_sha1_hex(std::string_view text) {
    if (text.size() != 40) return std::nullopt;
    Sha1 out;
    for (std::size_t k = 0; k < 20; ++k) {
        int hi = hex_digit(text[2 * k]);
        int lo = hex_digit(text[2 * k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[k] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return out;
}

expected<Sha1, std::string_view> visit_sha1_str(std::string_view text) {
    if (auto d = parse_sha1_hex(text)) return *d;
    return qls::unexpected(kSha1Invalid);
}

std::string sha1_hex(const Sha1& digest) {
    static const char* hex = "0123456789abcdef";
    std::string out(40, '0');
    for (std::size_t k = 0; k < 20; ++k) {
        out[2 * k] = hex[digest[k] >> 4];
        out[2 * k + 1] = hex[digest[k] & 0xF];
    }
    return out;
}

expected<Sha1, Error> deserialize_sha1_content(const Value& value) {
    ContentReader r(value);
    Sha1 out{};
    if (!deserialize_sha1(r, out)) return qls::unexpected(r.take_failure().error);
    return out;
}

bool serialize_sha1_hex(Writer& w, const Sha1& digest) { return w.string(sha1_hex(digest)); }

}  // namespace qls::json

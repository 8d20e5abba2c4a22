#include "json/sha1.hpp"

namespace qls::json {

namespace {
// Hex digit values, -1 for every other byte; a table keeps the loop free of branches that
// random digits would mispredict.
struct HexTable {
    signed char v[256];
    constexpr HexTable() : v() {
        for (int c = 0; c < 256; ++c) v[c] = -1;
        for (int c = 0; c < 10; ++c) v['0' + c] = static_cast<signed char>(c);
        for (int c = 0; c < 6; ++c) {
            v['a' + c] = static_cast<signed char>(10 + c);
            v['A' + c] = static_cast<signed char>(10 + c);
        }
    }
};
constexpr HexTable kHex;
}  // namespace

std::optional<Sha1> parse_sha1_hex(std::string_view text) {
    if (text.size() != 40) return std::nullopt;
    Sha1 out;
    int bad = 0;
    for (std::size_t k = 0; k < 20; ++k) {
        int hi = kHex.v[static_cast<unsigned char>(text[2 * k])];
        int lo = kHex.v[static_cast<unsigned char>(text[2 * k + 1])];
        bad |= hi | lo;
        out[k] = static_cast<std::uint8_t>((static_cast<unsigned>(hi) << 4) | (static_cast<unsigned>(lo) & 0xF));
    }
    if (bad < 0) return std::nullopt;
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

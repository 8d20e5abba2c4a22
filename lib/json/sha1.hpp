#pragma once
// SHA-1 digests in JSON: a string of exactly 40 hexadecimal digits (either case), held as
// 20 bytes and always written in lower case. Codec<qls::Sha1> makes this the JSON form of
// every Sha1 member.
#include <optional>
#include <string_view>

#include "core/expected.hpp"
#include "core/sha1.hpp"
#include "json/codec.hpp"

namespace qls::json {

inline constexpr std::string_view kSha1Invalid = "invalid bytes string (40 hex characters)";
inline constexpr std::string_view kSha1Expecting = "a bytes string (40 hex characters)";

// The digest of exactly 40 hex digits, or none.
std::optional<Sha1> parse_sha1_hex(std::string_view text);
// The same, failing with "invalid bytes string (40 hex characters)".
expected<Sha1, std::string_view> visit_sha1_str(std::string_view text);
// 40 lower-case hex digits.
std::string sha1_hex(const Sha1& digest);

// Reads a digest with any reader kind (null fails: optional members handle null before).
template <class R>
bool deserialize_sha1(R& r, Sha1& out) {
    Token t = r.peek();
    if (t != Token::string) return r.unexpected(t, kSha1Expecting);
    std::string_view s;
    if (!r.read_string(s)) return false;
    auto d = visit_sha1_str(s);
    if (!d) return r.fail(std::string(d.error()));
    out = *d;
    return true;
}
// The path-tracking readers and the untracked streaming use are the same operation here.
template <class R>
bool deserialize_sha1_io(R& r, Sha1& out) { return deserialize_sha1(r, out); }
template <class R>
bool deserialize_sha1_hex_io(R& r, Sha1& out) { return deserialize_sha1(r, out); }
// A digest from one buffered member value (no position, no path).
expected<Sha1, Error> deserialize_sha1_content(const Value& value);

bool serialize_sha1_hex(Writer& w, const Sha1& digest);

template <>
struct Codec<Sha1> {
    template <class R>
    static bool read(R& r, Sha1& out) {
        return deserialize_sha1(r, out);
    }
    static bool write(Writer& w, const Sha1& v) { return serialize_sha1_hex(w, v); }
};

}  // namespace qls::json

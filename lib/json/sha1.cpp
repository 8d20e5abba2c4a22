#include "json/sha1.hpp"

#include <emmintrin.h>  // SSE2, which every x86-64 has

namespace qls::json {

namespace {

// Sixteen hex digits at [p, p + 16) into eight bytes at out; false when any is no digit.
bool hex16(const char* p, std::uint8_t* out) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Digits and letters by signed ranges: c in [lo, lo + n) iff c - lo - 128 < n - 128.
    auto in_range = [](__m128i v, char lo, int n) {
        __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo + 128)));
        return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(n - 128)));
    };
    __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    __m128i digit = in_range(x, '0', 10);
    __m128i letter = in_range(lower, 'a', 6);
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
    // Digit values: c - '0' for digits, (c | 0x20) - 'a' + 10 for letters.
    __m128i value = _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(x, _mm_set1_epi8('0'))),
                                 _mm_andnot_si128(digit, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    // Each 16-bit lane holds the high digit in its low byte and the low digit above it.
    __m128i pairs = _mm_or_si128(_mm_slli_epi16(value, 4), _mm_srli_epi16(value, 8));
    __m128i bytes = _mm_packus_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

}  // namespace

std::optional<Sha1> parse_sha1_hex(std::string_view text) {
    if (text.size() != 40) return std::nullopt;
    Sha1 out;
    // The last block overlaps the second by eight digits, which decode to the same bytes.
    const char* p = text.data();
    if (!hex16(p, out.data()) || !hex16(p + 16, out.data() + 8) || !hex16(p + 24, out.data() + 12))
        return std::nullopt;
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

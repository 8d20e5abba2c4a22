/*
 * Checks bytes against the UTF-8 rules, either one sequence at a time with the extent of a fault,
 * or a whole text with a yes or no.
 */
#include "core/utf8.hpp"

namespace qls {

std::size_t utf8_sequence(std::string_view s, std::size_t& bad) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return 1;
    unsigned char lo, hi;
    const auto len = static_cast<std::size_t>(utf8_length(lead, lo, hi));
    if (len == 0) {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < len && i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) break;
        lo = 0x80, hi = 0xBF;  // only the second byte has a narrowed range
    }
    if (i == len) return len;
    // A wrong byte and the end of the input both lead here: E2 82 followed by 41, or by nothing,
    // gives 2.
    bad = i;
    return 0;
}

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        unsigned char lo, hi;
        const int len = utf8_length(c, lo, hi);
        // Tested before any later byte is read, so p[1] to p[len - 1] lie inside the text.
        if (len == 0 || end - p < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k < len; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        p += len;
    }
    return true;
}

}  // namespace qls

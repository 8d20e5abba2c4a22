#pragma once
// UTF-8 sequence rules shared by every reader and writer of text: the JSON tokenizer, path
// checks, archive entry names, Java version output and the lossy decoding of game output.

#include <cstddef>
#include <string_view>

namespace qls {

// Length of the UTF-8 sequence that a lead byte starts (0: not a lead byte) and the range
// its second byte must lie in (which excludes overlong forms, surrogates and code points
// beyond U+10FFFF); further bytes lie in 0x80..0xBF.
inline int utf8_length(unsigned char lead, unsigned char& lo, unsigned char& hi) {
    lo = 0x80;
    hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead == 0xE0) { lo = 0xA0; return 3; }
    if (lead == 0xED) { hi = 0x9F; return 3; }
    if (lead >= 0xE1 && lead <= 0xEF) return 3;
    if (lead == 0xF0) { lo = 0x90; return 4; }
    if (lead == 0xF4) { hi = 0x8F; return 4; }
    if (lead >= 0xF1 && lead <= 0xF3) return 4;
    return 0;
}

// Length of the valid sequence at the start of `s` (not empty), or 0 with `bad` set to the
// length of its maximal invalid prefix (at least 1): the bytes one U+FFFD replaces.
std::size_t utf8_sequence(std::string_view s, std::size_t& bad);

bool is_valid_utf8(std::string_view s);

}  // namespace qls

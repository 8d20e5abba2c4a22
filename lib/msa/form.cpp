/*
 * Builds a form body by appending each encoded name and value to one growing string.
 */
#include "msa/form.hpp"

namespace qls::msa {

std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would give a negative table index; as
        // unsigned, 0xE9 picks entries 14 and 9 and becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Form& Form::add(std::string_view name, std::string_view value) {
    // Every pair leaves at least an "=", so an empty body means this is the first.
    if (!body_.empty()) body_ += '&';
    body_ += form_encode(name);
    body_ += '=';
    body_ += form_encode(value);
    return *this;
}

}  // namespace qls::msa

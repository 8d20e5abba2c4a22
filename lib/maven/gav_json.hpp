#pragma once
// A Maven coordinate in JSON: a string that Gav::parse accepts, written back as the stored text.
// The codec serves every reader kind (in-memory text, archive entry with paths, file).
#include <string>
#include <string_view>

#include "json/codec.hpp"
#include "maven/gav.hpp"

namespace qls::maven {
inline constexpr std::string_view gav_expecting = "a string gav (group:artifact:version[:classifier][@extension])";
// Deliberately without the refused text: the position and path point at it.
inline constexpr std::string_view gav_invalid = "invalid string gav (group:artifact:version[:classifier][@extension])";
}  // namespace qls::maven

namespace qls::json {

template <>
struct Codec<qls::maven::Gav> {
    template <class R>
    static bool read(R& r, qls::maven::Gav& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, qls::maven::gav_expecting);
        std::string_view text;
        if (!r.read_string(text)) return false;
        auto gav = qls::maven::Gav::parse(std::string(text));
        if (!gav) return r.fail(std::string(qls::maven::gav_invalid));
        out = std::move(*gav);
        return true;
    }
    static bool write(Writer& w, const qls::maven::Gav& v) { return w.string(v.text()); }
};

}  // namespace qls::json

#pragma once
// Regular-expression members: a JSON string compiled when the document is read, so a pattern
// that does not compile fails the document; written back as its source text.
#include <string>
#include <string_view>

#include "core/regex.hpp"
#include "json/codec.hpp"

namespace qls::json {

template <>
struct Codec<qls::Regex> {
    template <class R>
    static bool read(R& r, qls::Regex& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, qls::regex_expecting);
        std::string_view source;
        if (!r.read_string(source)) return false;
        auto compiled = qls::Regex::compile(source);
        if (!compiled) return r.fail(std::move(compiled.error()));
        out = std::move(*compiled);
        return true;
    }
    static bool write(Writer& w, const qls::Regex& v) { return w.string(v.source()); }
};

}  // namespace qls::json

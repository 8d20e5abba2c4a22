#pragma once
// Date-time members: a JSON string read leniently (`time`, `releaseTime` of version documents)
// or strictly as RFC 3339 (the vendor's manifests), written back in the fixed form.
#include <string>
#include <string_view>

#include "core/date_time.hpp"
#include "json/codec.hpp"

namespace qls::json {

template <auto Parse>
struct DateTimeCodecOf {
    template <class R>
    static bool read(R& r, qls::DateTime& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, qls::date_time_expecting);
        std::string_view text;
        if (!r.read_string(text)) return false;
        auto parsed = Parse(text);
        if (!parsed) return r.fail(std::string(qls::date_time_error_text(parsed.error())));
        out = *parsed;
        return true;
    }
    static bool write(Writer& w, const qls::DateTime& v) { return w.string(qls::format_date_time(v)); }
};

template <>
struct Codec<qls::DateTime> : DateTimeCodecOf<&qls::parse_date_time_lenient> {};

// Strict RFC 3339, without the lenient retry.
using Rfc3339Codec = DateTimeCodecOf<&qls::parse_date_time_rfc3339>;

}  // namespace qls::json

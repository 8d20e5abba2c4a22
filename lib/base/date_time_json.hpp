#pragma once
// Date-time members (`time`, `releaseTime`): a JSON string read leniently, written back in the
// fixed form.
#include <string>
#include <string_view>

#include "core/date_time.hpp"
#include "json/codec.hpp"

namespace qls::json {

template <>
struct Codec<qls::DateTime> {
    template <class R>
    static bool read(R& r, qls::DateTime& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, qls::date_time_expecting);
        std::string_view text;
        if (!r.read_string(text)) return false;
        auto parsed = qls::parse_date_time_lenient(text);
        if (!parsed) return r.fail(std::string(qls::date_time_error_text(parsed.error())));
        out = *parsed;
        return true;
    }
    static bool write(Writer& w, const qls::DateTime& v) { return w.string(qls::format_date_time(v)); }
};

}  // namespace qls::json

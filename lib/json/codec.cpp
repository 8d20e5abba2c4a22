#include "json/codec.hpp"

#include "json/utf8.hpp"

namespace qls::json {

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        unsigned char lo, hi;
        int len = utf8_length(c, lo, hi);
        if (len == 0) return false;
        if (end - p < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k < len; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return false;
        p += len;
    }
    return true;
}

bool Codec<Value>::write(Writer& w, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::null: return w.null();
        case Value::Kind::boolean: return w.boolean(v.boolean());
        case Value::Kind::number: {
            const Number& n = v.number();
            if (n.kind == Number::Kind::u64) return w.unsigned_integer(n.u);
            if (n.kind == Number::Kind::i64) return w.signed_integer(n.i);
            return w.floating(n.f);
        }
        case Value::Kind::string: return w.string(v.string());
        case Value::Kind::array: {
            if (!w.begin_array()) return false;
            for (std::size_t i = 0; i < v.array().size(); ++i) {
                w.push_index(i);
                bool ok = write(w, v.array()[i]);
                w.pop();
                if (!ok) return false;
            }
            return w.end_array();
        }
        case Value::Kind::object: {
            if (!w.begin_object()) return false;
            for (const Member& m : v.object()) {
                if (!w.key(m.key)) return false;
                w.push_key(m.key);
                bool ok = write(w, m.value);
                w.pop();
                if (!ok) return false;
            }
            return w.end_object();
        }
    }
    return false;
}

}  // namespace qls::json

/*
 * Writes a Value tree depth first, recursing into array elements and object members, and stops at
 * the first writer call that returns false.
 */
#include "json/codec.hpp"

namespace qls::json {

bool Codec<Value>::write(Writer& w, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::null: return w.null();
        case Value::Kind::boolean: return w.boolean(v.boolean());
        case Value::Kind::number: {
            const Number& n = v.number();
            // Each number goes out in the form it is held in, so a large u64 is not rounded
            // through a double.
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
                // Popped before `ok` is tested, so pushes and pops stay matched when a nested
                // write fails.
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
    // Reached only by a kind outside the cases above.
    return false;
}

}  // namespace qls::json

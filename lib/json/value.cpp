/*
 * Words a number for messages and compares buffered values by structure, the kind tag deciding
 * which field is looked at.
 */
#include "json/value.hpp"

#include "json/error.hpp"

namespace qls::json {

std::string Number::found() const {
    switch (kind) {
        case Kind::u64: return "integer `" + std::to_string(u) + "`";
        case Kind::i64: return "integer `" + std::to_string(i) + "`";
        case Kind::f64: return "floating point `" + text::format_f64(f) + "`";
    }
    return {};
}

bool Value::operator==(const Value& o) const {
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case Kind::null: return true;
        case Kind::boolean: return boolean_ == o.boolean_;
        case Kind::number:
            // Numbers of different kinds are unequal even for the same quantity: u64 1 and f64 1.0
            // differ. Within f64, a NaN equals nothing, itself included.
            if (number_.kind != o.number_.kind) return false;
            switch (number_.kind) {
                case Number::Kind::u64: return number_.u == o.number_.u;
                case Number::Kind::i64: return number_.i == o.number_.i;
                case Number::Kind::f64: return number_.f == o.number_.f;
            }
            return false;
        case Kind::string: return string_ == o.string_;
        case Kind::array: return array_ == o.array_;
        // Members compare pairwise in stored order, so the same keys in another order are unequal.
        case Kind::object: return object_ == o.object_;
    }
    return false;
}

}  // namespace qls::json

#pragma once
// Buffered content: an untyped JSON value held in memory. Objects keep their members in
// document order with repeated keys, and numbers keep the kind they were read as, so that
// a value read whole can later be interpreted as any record (alternatives, flattened members).
#include <cstdint>
#include <string>
#include <vector>

namespace qls::json {

// A number as the tokenizer reads it: unsigned and signed 64-bit integers, else f64.
struct Number {
    enum class Kind : std::uint8_t { u64, i64, f64 };
    Kind kind = Kind::u64;
    union {
        std::uint64_t u;
        std::int64_t i;
        double f;
    };
    Number() : u(0) {}
    static Number of_u64(std::uint64_t v) { Number n; n.kind = Kind::u64; n.u = v; return n; }
    static Number of_i64(std::int64_t v) { Number n; n.kind = Kind::i64; n.i = v; return n; }
    static Number of_f64(double v) { Number n; n.kind = Kind::f64; n.f = v; return n; }
    // "integer `5`", "floating point `1.0`"
    std::string found() const;
};

struct Member;

class Value {
public:
    enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

    Value() = default;
    static Value of_bool(bool b);
    static Value of_number(Number n);
    static Value of_string(std::string s);
    static Value array_value();
    static Value object_value();

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::null; }
    bool boolean() const { return boolean_; }
    const Number& number() const { return number_; }
    const std::string& string() const { return string_; }
    std::string& string() { return string_; }
    const std::vector<Value>& array() const { return array_; }
    std::vector<Value>& array() { return array_; }
    const std::vector<Member>& object() const { return object_; }
    std::vector<Member>& object() { return object_; }

    void set_null();
    void set_kind(Kind k) { kind_ = k; }
    void set_bool(bool b) { kind_ = Kind::boolean; boolean_ = b; }
    void set_number(Number n) { kind_ = Kind::number; number_ = n; }

    bool operator==(const Value& other) const;

private:
    Kind kind_ = Kind::null;
    bool boolean_ = false;
    Number number_;
    std::string string_;
    std::vector<Value> array_;
    std::vector<Member> object_;
};

struct Member {
    std::string key;
    Value value;
    bool operator==(const Member&) const = default;
};

// Defined here, where Member is complete.
inline Value Value::of_bool(bool b) { Value v; v.kind_ = Kind::boolean; v.boolean_ = b; return v; }
inline Value Value::of_number(Number n) { Value v; v.kind_ = Kind::number; v.number_ = n; return v; }
inline Value Value::of_string(std::string s) { Value v; v.kind_ = Kind::string; v.string_ = std::move(s); return v; }
inline Value Value::array_value() { Value v; v.kind_ = Kind::array; return v; }
inline Value Value::object_value() { Value v; v.kind_ = Kind::object; return v; }
inline void Value::set_null() { *this = Value(); }

}  // namespace qls::json

#pragma once
// Codecs: how one C++ type is read from and written to JSON. Codec<T> has
//     template <class R> static bool read(R& reader, T& out);
//     static bool write(Writer& writer, const T& value);
// where R is any reader kind (TextReader, FileReader, StreamReader, ContentReader). Both
// return false after recording the failure in the reader or writer.
//
// This file holds the codecs of the primitive types and containers; record.hpp adds records,
// enumerations and untagged alternatives, sha1.hpp the 40-hex SHA-1 digest. A member whose
// JSON form differs from its type's usual one names its own codec in the member table.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/utf8.hpp"
#include "json/content_reader.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace qls::json {

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
    template <class R>
    static bool read(R& r, std::string& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, "a string");
        std::string_view s;
        if (!r.read_string(s)) return false;
        out.assign(s);
        return true;
    }
    static bool write(Writer& w, const std::string& v) { return w.string(v); }
};

template <>
struct Codec<bool> {
    template <class R>
    static bool read(R& r, bool& out) {
        Token t = r.peek();
        if (t != Token::true_ && t != Token::false_) return r.unexpected(t, "a boolean");
        return r.read_bool(out);
    }
    static bool write(Writer& w, bool v) { return w.boolean(v); }
};

// Integers: a JSON integer in the type's range. An integer outside it fails as an invalid
// value, a number with a fraction or exponent (or beyond 64 bits) as an invalid type.
template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    else return "i64";
}

template <class I>
struct IntegerCodec {
    template <class R>
    static bool read(R& r, I& out) {
        constexpr std::string_view name = integer_name<I>();
        Token t = r.peek();
        if (t != Token::number) return r.unexpected(t, name);
        Number n;
        if (!r.read_number(n)) return false;
        using L = std::numeric_limits<I>;
        bool fits = false;
        if (n.kind == Number::Kind::u64) {
            fits = n.u <= static_cast<std::uint64_t>(L::max());
            if (fits) out = static_cast<I>(n.u);
        } else if (n.kind == Number::Kind::i64) {
            if constexpr (L::is_signed) {
                fits = n.i >= static_cast<std::int64_t>(L::min());
                if (fits) out = static_cast<I>(n.i);
            }
        } else {
            std::string m = "invalid type: " + n.found() + ", expected ";
            m += name;
            return r.fail(std::move(m));
        }
        if (fits) return true;
        std::string m = "invalid value: " + n.found() + ", expected ";
        m += name;
        return r.fail(std::move(m));
    }
    static bool write(Writer& w, I v) {
        if constexpr (std::numeric_limits<I>::is_signed)
            return w.signed_integer(v);
        else
            return w.unsigned_integer(v);
    }
};

template <> struct Codec<std::uint8_t> : IntegerCodec<std::uint8_t> {};
template <> struct Codec<std::uint16_t> : IntegerCodec<std::uint16_t> {};
template <> struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {};
template <> struct Codec<std::uint64_t> : IntegerCodec<std::uint64_t> {};
template <> struct Codec<std::int32_t> : IntegerCodec<std::int32_t> {};
template <> struct Codec<std::int64_t> : IntegerCodec<std::int64_t> {};

template <>
struct Codec<double> {
    template <class R>
    static bool read(R& r, double& out) {
        Token t = r.peek();
        if (t != Token::number) return r.unexpected(t, "f64");
        Number n;
        if (!r.read_number(n)) return false;
        out = n.kind == Number::Kind::u64   ? static_cast<double>(n.u)
              : n.kind == Number::Kind::i64 ? static_cast<double>(n.i)
                                            : n.f;
        return true;
    }
    static bool write(Writer& w, double v) { return w.floating(v); }
};

template <>
struct Codec<std::filesystem::path> {
    template <class R>
    static bool read(R& r, std::filesystem::path& out) {
        Token t = r.peek();
        if (t != Token::string) return r.unexpected(t, "path string");
        std::string_view s;
        if (!r.read_string(s)) return false;
        out = std::filesystem::path(std::string(s));
        return true;
    }
    static bool write(Writer& w, const std::filesystem::path& v) {
        if (!qls::is_valid_utf8(v.native())) return w.fail("path contains invalid UTF-8 characters");
        return w.string(v.native());
    }
};

// Untyped content, read whole.
template <>
struct Codec<Value> {
    template <class R>
    static bool read(R& r, Value& out) {
        return r.read_content(out);
    }
    static bool write(Writer& w, const Value& v);
};

// An optional value: null (or absence, in a record) gives none.
template <class T>
struct Codec<std::optional<T>> {
    template <class R>
    static bool read(R& r, std::optional<T>& out) {
        if (r.peek() == Token::null) {
            out.reset();
            return r.read_null();
        }
        return Codec<T>::read(r, out.emplace());
    }
    static bool write(Writer& w, const std::optional<T>& v) {
        return v ? Codec<T>::write(w, *v) : w.null();
    }
};

// A list: a JSON array, each element under its index.
template <class T, class ElementCodec = Codec<T>>
struct ListCodec {
    template <class R>
    static bool read(R& r, std::vector<T>& out) {
        Token t = r.peek();
        if (t != Token::array) return r.unexpected(t, "a sequence");
        Cursor c;
        if (!r.begin_array(c)) return false;
        out.clear();
        for (std::size_t i = 0;; ++i) {
            // The index is the path while the element is looked for, too.
            r.push_index(i);
            bool has;
            if (!r.next_element(c, has)) return false;
            if (!has) {
                r.pop();
                break;
            }
            bool ok = ElementCodec::read(r, out.emplace_back());
            r.pop();
            if (!ok) return false;
        }
        return r.end_array(c);
    }
    static bool write(Writer& w, const std::vector<T>& v) {
        if (!w.begin_array()) return false;
        for (std::size_t i = 0; i < v.size(); ++i) {
            w.push_index(i);
            bool ok = ElementCodec::write(w, v[i]);
            w.pop();
            if (!ok) return false;
        }
        return w.end_array();
    }
};
template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

// A map from text: a JSON object, each value under its key; a repeated key keeps its last
// value.
template <class M, class ValueCodec = Codec<typename M::mapped_type>>
struct MapCodec {
    template <class R>
    static bool read(R& r, M& out) {
        Token t = r.peek();
        if (t != Token::object) return r.unexpected(t, "a map");
        Cursor c;
        if (!r.begin_object(c)) return false;
        out.clear();
        for (;;) {
            bool has;
            std::string_view key;
            if (!r.next_key(c, key, has)) return false;
            if (!has) break;
            std::string k(key);
            if (!r.colon()) return false;
            r.push_stable_key(k);
            typename M::mapped_type v{};
            bool ok = ValueCodec::read(r, v);
            r.pop();
            if (!ok) return false;
            out.insert_or_assign(std::move(k), std::move(v));
        }
        return r.end_object(c);
    }
    static bool write(Writer& w, const M& v) {
        if (!w.begin_object()) return false;
        for (const auto& [k, x] : v) {
            if (!w.key(k)) return false;
            w.push_key(k);
            bool ok = ValueCodec::write(w, x);
            w.pop();
            if (!ok) return false;
        }
        return w.end_object();
    }
};
template <class T, class H, class E, class A>
struct Codec<std::unordered_map<std::string, T, H, E, A>> : MapCodec<std::unordered_map<std::string, T, H, E, A>> {};
template <class T, class C, class A>
struct Codec<std::map<std::string, T, C, A>> : MapCodec<std::map<std::string, T, C, A>> {};

}  // namespace qls::json

#pragma once
// Records, enumerations and untagged alternatives, each declared once and then read by every
// reader kind and written by the writer.
//
// A record is a struct plus a specialization of Record<T> with its name and member table, in
// declaration order (which is also the element order of the array form):
//
//     struct Asset {
//         std::string id;                           // required
//         std::optional<std::uint32_t> size;        // optional: absent or null is none
//         std::vector<std::string> tags;            // defaulted: absent keeps the initializer
//         Kind kind = Kind::plain;                  // an enumeration, defaulted
//         Download download;                        // a record whose members stand inline
//     };
//     template <> struct qls::json::Record<Asset> {
//         static constexpr std::string_view name = "Asset";
//         static constexpr auto members = std::make_tuple(
//             json::required("id", &Asset::id),
//             json::optional("size", &Asset::size).write_null(),
//             json::defaulted("tags", &Asset::tags).omit_empty(),
//             json::defaulted("kind", &Asset::kind),
//             json::flatten(&Asset::download));
//     };
//     template <> struct qls::json::Enumeration<Kind> {   // values 0..N-1 in this order
//         static constexpr std::array<std::string_view, 2> names = {"plain", "fancy"};
//     };
//     using Arg = std::variant<std::string, Conditional>; // tried in this order
//     template <> struct qls::json::Untagged<Arg> { static constexpr std::string_view name = "Arg"; };
//
// Reading (object form): keys are matched exactly; unknown keys are skipped (kept aside as
// buffered content when the record has flattened members); a repeated member key fails with
// "duplicate field"; at the end the first missing required member in declaration order fails
// with "missing field"; flattened records are then read from the kept-aside members, with
// errors at the record's own path; last the optional Record<T>::check(const T&) runs (it
// returns an empty string or a message). Array form (records without flattened members):
// elements in member order, defaulted members may be missing at the end, too few elements fail
// with "invalid length <i>, expected struct <Name> with <N> elements".
//
// A member names another codec with a template argument: json::required<MyCodec>("k", &T::k).
// Writing emits members in table order; optional members are left out when absent unless
// write_null(); omit_empty() and omit_if(pred) leave out a member; path_stops() makes write
// failures inside the member name the member itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/codec.hpp"

namespace qls::json {

template <class T>
struct Record;
template <class E>
struct Enumeration;
template <class V>
struct Untagged;

enum class Presence : std::uint8_t { required, optional, defaulted, flatten };

template <class T, class F, class C, Presence P>
struct MemberSpec {
    using record_type = T;
    using field_type = F;
    using codec = C;
    static constexpr Presence presence = P;

    std::string_view key;
    F T::*field;
    bool null_when_absent = false;
    bool omit_when_empty = false;
    bool (*omit_pred)(const F&) = nullptr;
    bool opaque_path = false;

    constexpr MemberSpec write_null() const {
        MemberSpec m = *this;
        m.null_when_absent = true;
        return m;
    }
    constexpr MemberSpec omit_empty() const {
        MemberSpec m = *this;
        m.omit_when_empty = true;
        return m;
    }
    constexpr MemberSpec omit_if(bool (*pred)(const F&)) const {
        MemberSpec m = *this;
        m.omit_pred = pred;
        return m;
    }
    constexpr MemberSpec path_stops() const {
        MemberSpec m = *this;
        m.opaque_path = true;
        return m;
    }
};

template <class C, class F>
using codec_for = std::conditional_t<std::is_void_v<C>, Codec<F>, C>;

template <class C = void, class T, class F>
constexpr auto required(std::string_view key, F T::*field) {
    return MemberSpec<T, F, codec_for<C, F>, Presence::required>{key, field};
}
template <class C = void, class T, class F>
constexpr auto optional(std::string_view key, std::optional<F> T::*field) {
    return MemberSpec<T, std::optional<F>, codec_for<C, F>, Presence::optional>{key, field};
}
template <class C = void, class T, class F>
constexpr auto defaulted(std::string_view key, F T::*field) {
    return MemberSpec<T, F, codec_for<C, F>, Presence::defaulted>{key, field};
}
template <class T, class F>
constexpr auto flatten(F T::*field) {
    return MemberSpec<T, F, void, Presence::flatten>{{}, field};
}

template <class T>
concept RecordType = requires { Record<T>::name; Record<T>::members; };
template <class E>
concept EnumerationType = requires { Enumeration<E>::names; };
template <class V>
concept UntaggedType = requires { Untagged<V>::name; };

namespace detail {

template <class R>
Tokenizer* tokenizer_of(R& r) {
    if constexpr (std::is_base_of_v<Tokenizer, R>)
        return &r;
    else
        return r.parent();
}

template <class T>
constexpr std::size_t member_count = std::tuple_size_v<std::remove_cv_t<decltype(Record<T>::members)>>;

template <class T, std::size_t I>
using member_t = std::remove_cvref_t<decltype(std::get<I>(Record<T>::members))>;

template <class T>
constexpr bool has_flatten() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return ((member_t<T, I>::presence == Presence::flatten) || ...);
    }(std::make_index_sequence<member_count<T>>{});
}

// Whether key is member I's name: the name's length is a constant, so the comparison is a
// few word compares rather than a call.
template <class T, std::size_t I>
bool is_member_key(std::string_view key) {
    if constexpr (member_t<T, I>::presence == Presence::flatten) {
        return false;
    } else {
        constexpr std::string_view name = std::get<I>(Record<T>::members).key;
        if constexpr (name.empty()) return key.empty();
        return key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0;
    }
}

template <class T>
int find_member(std::string_view key) {
    int found = -1;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((is_member_key<T, I>(key) ? (found = static_cast<int>(I), true) : false) || ...);
    }(std::make_index_sequence<member_count<T>>{});
    return found;
}

// Reads the value of member I (the reader stands before it).
template <class T, std::size_t I, class R>
bool read_member(R& r, T& out) {
    using M = member_t<T, I>;
    constexpr const M& m = std::get<I>(Record<T>::members);
    auto& field = out.*(m.field);
    if constexpr (M::presence == Presence::flatten) {
        return true;  // never matched by a key
    } else if constexpr (M::presence == Presence::optional) {
        if (r.peek() == Token::null) {
            field.reset();
            return r.read_null();
        }
        return M::codec::read(r, field.emplace());
    } else {
        return M::codec::read(r, field);
    }
}

inline std::string missing(std::string_view key) {
    std::string m = "missing field `";
    m += key;
    m += '`';
    return m;
}

template <class T, class R>
bool check_record(R& r, const T& out) {
    if constexpr (requires { Record<T>::check(out); }) {
        std::string message = Record<T>::check(out);
        if (!message.empty()) return r.fail(std::move(message));
    }
    return true;
}

}  // namespace detail

// Reads T from buffered content on behalf of reader r: failures take r's current position and
// path (the value or record that was buffered) and become r's failure. For codecs that must
// look at a value before they know its type (a tag member, for one).
template <class T, class R>
bool read_buffered(R& r, const Value& content, T& out) {
    ContentReader cr(content, detail::tokenizer_of(r));
    if (Codec<T>::read(cr, out)) return true;
    r.adopt(cr.take_failure());
    return false;
}

namespace detail {

template <class T, class R>
bool read_flattened(R& r, T& out, Value& rest) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using M = member_t<T, J>;
            if constexpr (M::presence == Presence::flatten)
                return read_buffered(r, rest, out.*(std::get<J>(Record<T>::members).field));
            return true;
        };
        return (one(std::integral_constant<std::size_t, I>{}) && ...);
    }(std::make_index_sequence<member_count<T>>{});
}

// Whether a key that names no own member is kept aside for a flattened record: only keys that
// one of them reads (or that a record of unknown shape might read), so that every other
// value is skipped whatever its depth.
template <class T>
bool keeps_aside(std::string_view key) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using M = member_t<T, J>;
            using F = typename M::field_type;
            if constexpr (M::presence != Presence::flatten) return false;
            else if constexpr (!RecordType<F>) return true;
            else return find_member<F>(key) >= 0 || (has_flatten<F>() && keeps_aside<F>(key));
        };
        return (one(std::integral_constant<std::size_t, I>{}) || ...);
    }(std::make_index_sequence<member_count<T>>{});
}

template <class T, class R>
bool read_object(R& r, T& out) {
    constexpr std::size_t N = member_count<T>;
    static_assert(N <= 64, "a record has at most 64 members");
    constexpr bool flat = has_flatten<T>();
    Cursor c;
    if (!r.begin_object(c)) return false;
    std::uint64_t seen = 0;
    // Members kept aside for the flattened records (nothing for the others).
    std::conditional_t<flat, Value, char> rest{};
    if constexpr (flat) rest = Value::object_value();
    for (;;) {
        bool has;
        std::string_view key;
        if (!r.next_key(c, key, has)) return false;
        if (!has) break;
        int idx = find_member<T>(key);
        if (idx >= 0) {
            std::uint64_t bit = std::uint64_t{1} << idx;
            if (seen & bit) return r.fail_duplicate(key);
            seen |= bit;
            if (!r.colon()) return false;
            bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
                bool result = true;
                (void)((idx == static_cast<int>(I)
                            ? (r.push_stable_key(std::get<I>(Record<T>::members).key),
                               result = read_member<T, I>(r, out), r.pop(), true)
                            : false) ||
                       ...);
                return result;
            }(std::make_index_sequence<N>{});
            if (!ok) return false;
        } else if (keeps_aside<T>(key)) {
            if constexpr (flat) {
                Member& kept = rest.object().emplace_back();
                kept.key.assign(key);
                if (!r.colon()) return false;
                r.push_stable_key(kept.key);
                bool ok = r.read_content(kept.value);
                r.pop();
                if (!ok) return false;
            }
        } else {
            if constexpr (R::tracks_path) r.push_key(key);
            bool ok = r.colon() && r.skip_value();
            if constexpr (R::tracks_path) r.pop();
            if (!ok) return false;
        }
    }
    if (!r.end_object(c)) return false;
    bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((member_t<T, I>::presence != Presence::required || (seen & (std::uint64_t{1} << I)) ||
                 r.fail(missing(std::get<I>(Record<T>::members).key))) &&
                ...);
    }(std::make_index_sequence<N>{});
    if (!complete) return false;
    if constexpr (flat)
        if (!read_flattened(r, out, rest)) return false;
    return check_record(r, out);
}

template <class T>
std::string short_array(std::size_t index) {
    constexpr std::size_t N = member_count<T>;
    std::string m = "invalid length " + std::to_string(index) + ", expected struct ";
    m += Record<T>::name;
    m += " with " + std::to_string(N) + (N == 1 ? " element" : " elements");
    return m;
}

template <class T, class R>
bool read_array(R& r, T& out) {
    constexpr std::size_t N = member_count<T>;
    Cursor c;
    if (!r.begin_array(c)) return false;
    bool exhausted = false;
    bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            if (!exhausted) {
                bool has;
                r.push_index(J);
                if (!r.next_element(c, has)) return false;
                if (has) {
                    bool member_ok = read_member<T, J>(r, out);
                    r.pop();
                    return member_ok;
                }
                r.pop();
                exhausted = true;
                if (!r.end_array(c)) return false;
            }
            if (member_t<T, J>::presence == Presence::defaulted) return true;
            return r.fail(short_array<T>(J));
        };
        return (one(std::integral_constant<std::size_t, I>{}) && ...);
    }(std::make_index_sequence<N>{});
    if (!ok) return false;
    if (!exhausted && !r.end_record_array(c, N)) return false;
    return check_record(r, out);
}

template <class T>
bool write_members(Writer& w, const T& v) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            using M = member_t<T, J>;
            constexpr const M& m = std::get<J>(Record<T>::members);
            const auto& field = v.*(m.field);
            if constexpr (M::presence == Presence::flatten) {
                return write_members(w, field);
            } else {
                if constexpr (M::presence == Presence::optional) {
                    if (!field) return !m.null_when_absent || (w.key(m.key) && w.null());
                }
                if constexpr (requires { field.empty(); })
                    if (m.omit_when_empty && field.empty()) return true;
                if (m.omit_pred && m.omit_pred(field)) return true;
                if (!w.key(m.key)) return false;
                w.push_key(m.key);
                if (m.opaque_path) w.begin_opaque();
                bool ok;
                if constexpr (M::presence == Presence::optional)
                    ok = M::codec::write(w, *field);
                else
                    ok = M::codec::write(w, field);
                if (m.opaque_path) w.end_opaque();
                w.pop();
                return ok;
            }
        };
        return (one(std::integral_constant<std::size_t, I>{}) && ...);
    }(std::make_index_sequence<member_count<T>>{});
}

template <class V, std::size_t I = 0>
bool try_alternatives(const Value& content, V& out) {
    if constexpr (I == std::variant_size_v<V>) {
        return false;
    } else {
        using A = std::variant_alternative_t<I, V>;
        ContentReader cr(content);
        A candidate{};
        if (Codec<A>::read(cr, candidate)) {
            out.template emplace<I>(std::move(candidate));
            return true;
        }
        return try_alternatives<V, I + 1>(content, out);
    }
}

}  // namespace detail

template <RecordType T>
struct Codec<T> {
    template <class R>
    static bool read(R& r, T& out) {
        Token t = r.peek();
        if (t == Token::object) return detail::read_object(r, out);
        if constexpr (!detail::has_flatten<T>())
            if (t == Token::array) return detail::read_array(r, out);
        return r.unexpected(t, "struct ", Record<T>::name);
    }
    static bool write(Writer& w, const T& v) {
        return w.begin_object() && detail::write_members(w, v) && w.end_object();
    }
};

// An enumeration of names: a JSON string holding a name, or an object whose only key is the
// name and whose value is null.
template <EnumerationType E>
struct Codec<E> {
    static constexpr const auto& names = Enumeration<E>::names;

    static int find(std::string_view s) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) return static_cast<int>(i);
        return -1;
    }
    template <class R>
    static bool unknown(R& r, std::string_view s) {
        std::string m = "unknown variant `";
        m += s;
        m += "`, expected ";
        m += text::variant_list(names.data(), names.size());
        return r.fail(std::move(m));
    }
    template <class R>
    static bool read(R& r, E& out) {
        Token t = r.peek();
        if (t == Token::string) {
            std::string_view s;
            if (!r.read_string(s)) return false;
            int i = find(s);
            if (i < 0) return unknown(r, s);
            out = static_cast<E>(i);
            return true;
        }
        if (t == Token::object) {
            Cursor c;
            if (!r.begin_object(c)) return false;
            bool has;
            std::string_view s;
            if (!r.next_key(c, s, has)) return false;
            if (!has) return r.fail_peek("expected value");
            int i = find(s);
            if (i < 0) return unknown(r, s);
            if (!r.colon()) return false;
            r.push_variant(names[static_cast<std::size_t>(i)]);
            Token v = r.peek();
            bool ok = v == Token::null ? r.read_null() : r.unexpected(v, "unit");
            r.pop();
            if (!ok || !r.end_enum_object(c)) return false;
            out = static_cast<E>(i);
            return true;
        }
        if (t == Token::eof) return r.fail_peek("EOF while parsing a value");
        return r.fail_peek("expected value");
    }
    static bool write(Writer& w, E v) { return w.string(names[static_cast<std::size_t>(v)]); }
};

// Untagged alternatives (a std::variant): the value is read whole, then each alternative is
// tried on it in order; when none fits, "data did not match any variant of untagged enum
// <Name>" at the value's path.
template <UntaggedType V>
struct Codec<V> {
    template <class R>
    static bool read(R& r, V& out) {
        Value content;
        if (!r.read_content(content)) return false;
        if (detail::try_alternatives(content, out)) return true;
        std::string m = "data did not match any variant of untagged enum ";
        m += Untagged<V>::name;
        return r.fail(std::move(m));
    }
    static bool write(Writer& w, const V& v) {
        return std::visit([&](const auto& alt) { return Codec<std::remove_cvref_t<decltype(alt)>>::write(w, alt); }, v);
    }
};

}  // namespace qls::json

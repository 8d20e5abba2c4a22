/*
 * Chooses at compile time between aliases of the standard types and hand-written ones, so callers
 * must build against both. The hand-written primary template keeps value or error in a variant,
 * and the void form keeps an error beside a flag. Callers test has_value() before reading either
 * side. A value() call on an error aborts here, where the standard type throws, so no caller may
 * count on catching that.
 */
#pragma once
// qls::expected: std::expected where the standard library has it (g++ 12), and a
// small stand-in with the same core interface for compilers whose library lacks it
// (clang 14 over libstdc++ 12, used for the fuzz build).
//
// Use only: construction from T / qls::unexpected<E>, has_value(), operator bool,
// operator* / ->, value(), error(), value_or(). No monadic operations.

#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
namespace qls {
template <class T, class E>
using expected = std::expected<T, E>;
template <class E>
using unexpected = std::unexpected<E>;
}  // namespace qls
#else
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>
namespace qls {
// Marks its content as an error, so that `expected` picks the error side even when T and E are the
// same type.
template <class E>
class unexpected {
public:
    template <class G = E>
    constexpr explicit unexpected(G&& e) : e_(std::forward<G>(e)) {}
    constexpr E& error() & { return e_; }
    constexpr const E& error() const& { return e_; }
    constexpr E&& error() && { return std::move(e_); }

private:
    E e_;
};
// Needed because the constructor's parameter is G, from which E cannot be deduced. Taking E by
// value makes a string literal decay to `const char*`, which the converting constructors below can
// turn into a std::string error.
template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;
    constexpr expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    // Implicit, so a function can simply return its value. The first constraint leaves copies and
    // moves of `expected` to their own constructors; the second drops this overload where T cannot
    // be built from the argument.
    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
                 std::is_constructible_v<T, U>)
    constexpr expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
    template <class G>
    constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
    template <class G>
    constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

    constexpr bool has_value() const noexcept { return v_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Unchecked: get_if gives null when an error is held, so dereferencing is undefined unless
    // has_value() was tested. error() has the mirrored precondition.
    constexpr T& operator*() & { return *std::get_if<0>(&v_); }
    constexpr const T& operator*() const& { return *std::get_if<0>(&v_); }
    constexpr T&& operator*() && { return std::move(*std::get_if<0>(&v_)); }
    constexpr T* operator->() { return std::get_if<0>(&v_); }
    constexpr const T* operator->() const { return std::get_if<0>(&v_); }
    constexpr T& value() & { check(); return **this; }
    constexpr const T& value() const& { check(); return **this; }
    constexpr T&& value() && { check(); return std::move(**this); }
    constexpr E& error() & { return *std::get_if<1>(&v_); }
    constexpr const E& error() const& { return *std::get_if<1>(&v_); }
    constexpr E&& error() && { return std::move(*std::get_if<1>(&v_)); }
    // Copies the held value even out of a temporary, so T must be copyable.
    template <class U>
    constexpr T value_or(U&& d) const& { return has_value() ? **this : static_cast<T>(std::forward<U>(d)); }

private:
    constexpr void check() const { if (!has_value()) std::abort(); }
    // Index 0 is the value and index 1 the error; access by index keeps this valid when T and E
    // are one type.
    std::variant<T, E> v_;
};

// Needed separately because a variant cannot hold void.
template <class E>
class expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    constexpr expected() = default;
    template <class G>
    constexpr expected(const unexpected<G>& u) : e_(u.error()), ok_(false) {}
    template <class G>
    constexpr expected(unexpected<G>&& u) : e_(std::move(u).error()), ok_(false) {}
    constexpr bool has_value() const noexcept { return ok_; }
    constexpr explicit operator bool() const noexcept { return ok_; }
    constexpr void operator*() const noexcept {}
    constexpr void value() const { if (!ok_) std::abort(); }
    constexpr E& error() & { return e_; }
    constexpr const E& error() const& { return e_; }
    constexpr E&& error() && { return std::move(e_); }

private:
    // Present on success too, so E must be default-constructible.
    E e_{};
    bool ok_ = true;
};
}  // namespace qls
#endif

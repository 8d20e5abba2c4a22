#pragma once
// msa::AuthError: the failure of every Microsoft-account operation. The variants carry no
// display text; the front end words them. `Internal` boxes the HTTP client's or the JSON
// reader's error whole, so the front end can report it by its kind.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/any_error.hpp"

namespace qls::msa {

struct AuthError {
    struct Declined {};        // the user declined the sign-in
    struct TimedOut {};        // the device code expired before the user signed in
    struct OutdatedToken {};   // the game services no longer accept the access token
    struct DoesNotOwnGame {};  // the account has no game profile
    struct InvalidStatus {
        std::uint16_t status = 0;
    };
    struct Unknown {
        std::string text;
    };
    struct Internal {
        AnyError error;
    };

    std::variant<Declined, TimedOut, OutdatedToken, DoesNotOwnGame, InvalidStatus, Unknown, Internal> value;

    static AuthError invalid_status(std::uint16_t status) { return {InvalidStatus{status}}; }
    static AuthError unknown(std::string text) { return {Unknown{std::move(text)}}; }
    static AuthError internal(AnyError error) { return {Internal{std::move(error)}}; }

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
    template <class V>
    bool is() const noexcept {
        return std::holds_alternative<V>(value);
    }
};

}  // namespace qls::msa

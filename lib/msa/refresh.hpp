#pragma once
// Bringing one stored account up to date: ask for the profile with the stored game token,
// refresh the tokens only when that token is outdated, then store the account again. The
// progress goes to a handler as events named like the front end's entries, so the library
// prints nothing; the failure comes back as the account error or the database error.
#include <variant>

#include "core/expected.hpp"
#include "msa/account.hpp"
#include "msa/auth_error.hpp"
#include "msa/database.hpp"

namespace qls::msa {

// "auth_account_refresh_profile": the profile is about to be asked for.
struct AccountRefreshProfile {
    const Account& account;
};
// "auth_account_refresh_token": the stored token was outdated; the tokens are refreshed.
struct AccountRefreshToken {
    const Account& account;
};
// "auth_account_refreshed": the account is up to date (and about to be stored).
struct AccountRefreshed {
    const Account& account;    // with its refreshed username
    bool token_refreshed;      // false when the stored token was still valid
};

using RefreshEvent = std::variant<AccountRefreshProfile, AccountRefreshToken, AccountRefreshed>;

class RefreshHandler {
public:
    virtual void on_event(const RefreshEvent& event) = 0;

protected:
    ~RefreshHandler() = default;
};

struct RefreshError {
    std::variant<AuthError, DatabaseError> value;

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

// Blocks; runs each request on a runtime of its own. The account is changed in place
// before it is stored, so the caller sees the new values whatever the result: the new
// username after a profile request, or everything a token refresh gives.
expected<void, RefreshError> refresh_account(const Database& database, Account& account, RefreshHandler& handler);

}  // namespace qls::msa

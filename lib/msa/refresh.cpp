/*
 * Runs the refresh as one blocking sequence in which the outcome of the profile request picks the
 * branch. Success updates the username, an outdated token starts the longer token refresh, and any
 * other error ends the call before anything is stored. Both good branches meet again at the final
 * event and the store.
 */
#include "msa/refresh.hpp"

#include <utility>

#include "http/client.hpp"
#include "msa/sign_in.hpp"
#include "runtime/block_on.hpp"

namespace qls::msa {
namespace {

RefreshError auth_failure(AuthError error) { return RefreshError{std::move(error)}; }

}  // namespace

expected<void, RefreshError> refresh_account(const Database& database, Account& account, RefreshHandler& handler) {
    handler.on_event(AccountRefreshProfile{account});
    // The client lives only inside this lambda. That is enough because block_on finishes the task,
    // which borrows the client and a view of the account's token, before returning.
    auto profile = [&account]() -> expected<MinecraftProfileSuccess, AuthError> {
        auto client = http::http_client_builder().build();
        if (!client) return unexpected(AuthError::internal(client.error().to_any()));
        return runtime::block_on(request_minecraft_profile(*client, account.access_token));
    }();
    bool token_refreshed = false;
    if (profile) {
        account.username = std::move(profile->name);
    } else if (profile.error().is<AuthError::OutdatedToken>()) {
        // Reached only through the 401 answer of request_minecraft_profile; a 403 or 404 does not
        // start a token refresh.
        handler.on_event(AccountRefreshToken{account});
        // The refresh builds its own client and runs the whole sign-in, the profile included.
        auto refreshed = runtime::block_on(account.request_refresh());
        if (!refreshed) return unexpected(auth_failure(std::move(refreshed).error()));
        token_refreshed = true;
    } else {
        return unexpected(auth_failure(std::move(profile).error()));
    }
    // Sent before the store, so a handler can see this event and the caller still receive a
    // database error.
    handler.on_event(AccountRefreshed{account, token_refreshed});
    auto stored = database.store(account);
    if (!stored) return unexpected(RefreshError{std::move(stored).error()});
    return {};
}

}  // namespace qls::msa

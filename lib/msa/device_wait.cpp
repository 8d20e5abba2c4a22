// The two ways a sign-in gets its Microsoft token: polling for a device code, and a refresh
// grant for a stored account. Both end in the same sign-in chain.
#include <chrono>
#include <utility>

#include "msa/identity.hpp"
#include "msa/sign_in.hpp"
#include "runtime/sleep.hpp"

namespace qls::msa {

runtime::Task<expected<Account, AuthError>> DeviceCodeFlow::wait() const {
    // The request only views the shared application id and the device code held in reply_, both of
    // which live as long as the flow, so one request object serves every round.
    const TokenRequest request{TokenRequest::DeviceCode{*app_id_, reply_.device_code}};
    for (;;) {
        co_await runtime::sleep_for(std::chrono::seconds(reply_.interval));
        auto reply = co_await request_ms_token(client_, request, expected_scope);
        if (!reply) co_return unexpected(std::move(reply).error());
        if (auto* error = std::get_if<MsAuthError>(&*reply)) {
            // Pending is the one error that loops, and it goes back through the sleep: with an
            // interval of 5, two polls are at least 5 seconds apart.
            if (error->error == "authorization_pending") continue;
            if (error->error == "authorization_declined") co_return unexpected(AuthError{AuthError::Declined{}});
            if (error->error == "expired_token") co_return unexpected(AuthError{AuthError::TimedOut{}});
            co_return unexpected(AuthError::unknown(std::move(error->error_description)));
        }
        auto& token = std::get<MsTokenSuccess>(*reply);
        auto account = co_await authenticate_minecraft(client_, token.access_token);
        if (!account) co_return unexpected(std::move(account).error());
        // The chain is given only the access token, so the two fields that belong to the grant
        // itself are filled in here, for a later refresh.
        account->app_id = *app_id_;
        account->refresh_token = std::move(token.refresh_token);
        co_return std::move(*account);
    }
}

runtime::Task<expected<void, AuthError>> Account::request_refresh() {
    auto client = http::http_client_builder().build();
    if (!client) co_return unexpected(AuthError::internal(client.error().to_any()));
    // Views into this account's own strings: refresh_token must not be assigned before the token
    // request has finished. The nullopt keeps client_secret out of the form.
    const TokenRequest request{TokenRequest::Refresh{app_id, refresh_token, request_scope, std::nullopt}};
    auto reply = co_await request_ms_token(*client, request, expected_scope);
    if (!reply) co_return unexpected(std::move(reply).error());
    // No error code is worth waiting on here, so each one ends the refresh with the account
    // unchanged.
    if (auto* error = std::get_if<MsAuthError>(&*reply))
        co_return unexpected(AuthError::unknown(std::move(error->error_description)));
    auto& token = std::get<MsTokenSuccess>(*reply);
    auto signed_in = co_await authenticate_minecraft(*client, token.access_token);
    if (!signed_in) co_return unexpected(std::move(signed_in).error());
    // Only now, with the whole chain done: an account is never left half updated.
    refresh_token = std::move(token.refresh_token);
    // This is the token the chain produced; token.access_token only served to start the chain.
    access_token = std::move(signed_in->access_token);
    uuid = signed_in->uuid;
    username = std::move(signed_in->username);
    co_return expected<void, AuthError>{};
}

}  // namespace qls::msa

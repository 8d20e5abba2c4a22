/*
 * Sends the form-encoded POSTs that obtain a device code or a token, and turns the replies into
 * typed values or an AuthError. A device-code request ends in a flow that owns the HTTP client,
 * which the flow then lends to the token request for each poll; a refresh lends a client of its
 * own. Both requests check the status before receiving the body, then decode it, and stop at the
 * first failure.
 */
#include "msa/identity.hpp"

#include <utility>

#include "core/endpoints.hpp"
#include "msa/form.hpp"
#include "msa/reply.hpp"

namespace qls::msa {
namespace {

constexpr std::string_view form_type = "application/x-www-form-urlencoded";

std::string login_url(std::string_view path) {
    std::string url = endpoint_url(Endpoint::msa_login);
    url += path;
    return url;
}

}  // namespace

// For the id "abc" and no market code the body is
// "client_id=abc&scope=XboxLive.signin+offline_access".
std::string device_code_form(std::string_view app_id, const std::optional<std::string>& mkt) {
    Form form;
    form.add("client_id", app_id).add("scope", request_scope);
    if (mkt) form.add("mkt", *mkt);
    return form.body();
}

std::string TokenRequest::form() const {
    Form form;
    if (const auto* d = std::get_if<DeviceCode>(&value)) {
        // The encoder turns the colons into "%3A", so the value is sent as
        // "urn%3Aietf%3Aparams..."; it must be given here unencoded.
        form.add("grant_type", "urn:ietf:params:oauth:grant-type:device_code")
            .add("client_id", d->client_id)
            .add("device_code", d->device_code);
    } else {
        // Whatever is not a DeviceCode is taken to be a Refresh; a third alternative in the
        // variant would make this std::get throw.
        const auto& r = std::get<Refresh>(value);
        form.add("grant_type", "refresh_token")
            .add("client_id", r.client_id)
            .add_optional("scope", r.scope)
            .add("refresh_token", r.refresh_token)
            .add_optional("client_secret", r.client_secret);
    }
    return form.body();
}

runtime::Task<expected<DeviceCodeFlow, AuthError>> Auth::request_device_code() const {
    // No request without a client id: the platform would only answer with an error page.
    if (app_id->empty()) co_return unexpected(AuthError::unknown("no authentication application id is set"));
    auto client = http::http_client_builder().build();
    if (!client) co_return unexpected(AuthError::internal(client.error().to_any()));
    http::Request request = detail::post(login_url(device_code_path), std::string(form_type),
                                         device_code_form(*app_id, mkt));
    auto response = co_await detail::send(*client, std::move(request));
    if (!response) co_return unexpected(std::move(response).error());
    if (response->status() != 200) co_return unexpected(AuthError::invalid_status(response->status()));
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    auto reply = detail::decode<MsDeviceAuthSuccess>(*body);
    if (!reply) co_return unexpected(std::move(reply).error());
    // The reply and the client move into the flow while the application id is shared by pointer,
    // so the finished flow no longer depends on the Auth.
    co_return DeviceCodeFlow(std::move(*reply), std::move(*client), app_id);
}

runtime::Task<expected<TokenReply, AuthError>> request_ms_token(const http::Client& client,
                                                                const TokenRequest& request,
                                                                std::string_view scope) {
    http::Request post = detail::post(login_url(token_path), std::string(form_type), request.form());
    post.carries_credentials = true;  // a device code or refresh token
    auto response = co_await detail::send(client, std::move(post));
    if (!response) co_return unexpected(std::move(response).error());
    // Kept in a local because the response is moved away below, before the status is looked at
    // again.
    const std::uint16_t status = response->status();
    // A 400 passes because its body holds the OAuth error, and "authorization_pending" arrives
    // that way during normal polling.
    if (status != 200 && status != 400) co_return unexpected(AuthError::invalid_status(status));
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    if (status == 400) {
        auto error = detail::decode<MsAuthError>(*body);
        if (!error) co_return unexpected(std::move(error).error());
        // An OAuth error is returned as a value, not as a failure, so that the polling loop can
        // read its code and carry on. The index selects the alternative of TokenReply: 1 is the
        // error, 0 the token.
        co_return TokenReply(std::in_place_index<1>, std::move(*error));
    }
    auto token = detail::decode<MsTokenSuccess>(*body);
    if (!token) co_return unexpected(std::move(token).error());
    if (token->token_type != "Bearer")
        co_return unexpected(AuthError::unknown("Unexpected token type: " + token->token_type));
    // The whole text is compared, not a list of scopes: with "XboxLive.signin" expected, a reply
    // of "XboxLive.signin offline_access" is refused.
    if (token->scope != scope) co_return unexpected(AuthError::unknown("Unexpected scope: " + token->scope));
    co_return TokenReply(std::in_place_index<0>, std::move(*token));
}

}  // namespace qls::msa

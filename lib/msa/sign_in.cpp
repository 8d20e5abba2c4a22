/*
 * Carries a sign-in through a chain of requests in which each reply supplies the token for the
 * next. Each exchange has the same shape: build the body, send, judge the status, read the body,
 * decode it, and return the first failure unchanged. The tokens pass from step to step as views
 * into replies kept alive by authenticate_minecraft. The profile request is also usable alone,
 * with a game token obtained earlier.
 */
#include "msa/sign_in.hpp"

#include <utility>

#include "core/endpoints.hpp"
#include "core/invariant.hpp"
#include "json/json.hpp"
#include "msa/reply.hpp"

namespace qls::msa {
namespace {

constexpr std::string_view json_type = "application/json";

// Plain joining: the paths start with "/", so the endpoint's URL must not end with one.
std::string url_of(Endpoint endpoint, std::string_view path) {
    std::string url = endpoint_url(endpoint);
    url += path;
    return url;
}

template <class T>
std::string body_of(const T& value) {
    auto text = json::to_string(value);
    // Plain strings into a string sink: nothing can fail but invalid UTF-8, which the
    // services would refuse anyway; it is sent as the writer left it.
    return text ? std::move(*text) : std::string();
}

// A header value must not hold control characters: a line feed would start another header.
bool is_header_value(std::string_view value) {
    for (const char ch : value) {
        // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20; the
        // cast keeps such bytes acceptable. Tab is the one control character let through.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

// The lists must agree in length, order and every hash. An empty list is refused too, which is
// what lets authenticate_minecraft call front() on the claims afterwards.
bool same_claims(const XblDisplayClaims& user, const XblDisplayClaims& xsts) {
    if (user.xui.empty() || user.xui.size() != xsts.xui.size()) return false;
    for (std::size_t i = 0; i < user.xui.size(); ++i)
        if (user.xui[i].uhs != xsts.xui[i].uhs) return false;
    return true;
}

runtime::Task<expected<XblSuccess, AuthError>> xbl_user(const http::Client& client, std::string_view ms_token) {
    http::Request request = detail::post(url_of(Endpoint::xbl_user, xbl_user_path), std::string(json_type),
                                         xbl_user_body(ms_token));
    request.carries_credentials = true;
    auto response = co_await detail::send(client, std::move(request));
    if (!response) co_return unexpected(std::move(response).error());
    // The status is judged before the body is received, so the text of an unexpected answer is
    // neither read nor reported.
    if (response->status() != 200) co_return unexpected(AuthError::invalid_status(response->status()));
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    co_return detail::decode<XblSuccess>(*body);
}

runtime::Task<expected<XblSuccess, AuthError>> xsts(const http::Client& client, std::string_view user_token) {
    http::Request request =
        detail::post(url_of(Endpoint::xsts, xsts_path), std::string(json_type), xsts_body(user_token));
    request.carries_credentials = true;
    auto response = co_await detail::send(client, std::move(request));
    if (!response) co_return unexpected(std::move(response).error());
    const std::uint16_t status = response->status();
    // Unlike in the other exchanges, 401 passes this check, because its body explains the refusal.
    if (status != 200 && status != 401) co_return unexpected(AuthError::invalid_status(status));
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    if (status == 401) {
        auto error = detail::decode<XblError>(*body);
        if (!error) co_return unexpected(std::move(error).error());
        // Only the service's message reaches the caller. A 401 body that does not decode as
        // XblError has already returned above as a decoding error instead.
        co_return unexpected(AuthError::unknown(std::move(error->message)));
    }
    co_return detail::decode<XblSuccess>(*body);
}

runtime::Task<expected<MinecraftWithXblSuccess, AuthError>> login(const http::Client& client,
                                                                  std::string_view user_hash,
                                                                  std::string_view xsts_token) {
    http::Request request = detail::post(url_of(Endpoint::game_services, login_path), std::string(json_type),
                                         login_body(user_hash, xsts_token));
    request.carries_credentials = true;
    auto response = co_await detail::send(client, std::move(request));
    if (!response) co_return unexpected(std::move(response).error());
    if (response->status() != 200) co_return unexpected(AuthError::invalid_status(response->status()));
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    auto reply = detail::decode<MinecraftWithXblSuccess>(*body);
    if (!reply) co_return unexpected(std::move(reply).error());
    // An exact, case-sensitive match. The profile request later sends this access token under the
    // "Bearer" scheme, so another type would not fit there.
    if (reply->token_type != "Bearer")
        co_return unexpected(AuthError::unknown("Unexpected token type: " + reply->token_type));
    co_return std::move(*reply);
}

}  // namespace

std::string xbl_user_body(std::string_view ms_access_token) {
    XblUserRequest r;
    r.properties.auth_method = "RPS";
    // The ticket is the token behind a "d=" prefix: "abc" becomes "d=abc".
    r.properties.rps_ticket = "d=" + std::string(ms_access_token);
    // Taken from the same endpoint the request goes to, reduced to its bare host, so the two stay
    // in step if the endpoint changes.
    r.properties.site_name = detail::url_host(endpoint_url(Endpoint::xbl_user));
    r.relying_party = xbl_relying_party;
    r.token_type = "JWT";
    return body_of(r);
}

std::string xsts_body(std::string_view user_token) {
    XstsRequest r;
    r.properties.sandbox_id = "RETAIL";
    // The service takes a list; this flow puts exactly one user token in it.
    r.properties.user_tokens.emplace_back(user_token);
    r.relying_party = game_relying_party;
    r.token_type = "JWT";
    return body_of(r);
}

std::string login_body(std::string_view user_hash, std::string_view xsts_token) {
    MinecraftLoginRequest r;
    // Hash and token share one string, split by a semicolon: "123" and "abc" give "XBL3.0
    // x=123;abc".
    r.identity_token = "XBL3.0 x=" + std::string(user_hash) + ";" + std::string(xsts_token);
    return body_of(r);
}

std::string forbidden_message() {
    return "Access to the game services (" + detail::url_host(endpoint_url(Endpoint::game_services)) +
           ") was forbidden, most likely because the authentication application has not been approved by "
           "Mojang; see https://minecraft.wiki/w/Microsoft_authentication";
}

runtime::Task<expected<MinecraftProfileSuccess, AuthError>> request_minecraft_profile(const http::Client& client,
                                                                                      std::string_view access_token) {
    std::string url = url_of(Endpoint::game_services, profile_path);
    // Checked before the request exists, so a bad token is reported as a builder error and nothing
    // is sent. The token may come from a stored account, not only from a fresh login.
    if (!is_header_value(access_token)) {
        http::Error refused(http::ErrorKind::builder, "invalid request: the access token cannot form a header", url);
        co_return unexpected(AuthError::internal(refused.to_any()));
    }
    http::Request request = http::Request::get(std::move(url));
    request.headers.emplace_back("Authorization", "Bearer " + std::string(access_token));
    request.carries_credentials = true;
    auto response = co_await detail::send(client, std::move(request));
    if (!response) co_return unexpected(std::move(response).error());
    // Only 200 goes on to the body. The 401 case must keep its own error type, since
    // refresh_account tests for it to decide whether to refresh the tokens.
    switch (response->status()) {
        case 200: break;
        case 401: co_return unexpected(AuthError{AuthError::OutdatedToken{}});
        case 403: co_return unexpected(AuthError::unknown(forbidden_message()));
        case 404: co_return unexpected(AuthError{AuthError::DoesNotOwnGame{}});
        default: co_return unexpected(AuthError::invalid_status(response->status()));
    }
    auto body = co_await detail::receive(std::move(*response));
    if (!body) co_return unexpected(std::move(body).error());
    co_return detail::decode<MinecraftProfileSuccess>(*body);
}

// The order is fixed by the data: the XSTS exchange needs the user token, the login needs the XSTS
// token and user hash, and the last two steps need the game token. All requests are awaited one
// after another.
runtime::Task<expected<Account, AuthError>> authenticate_minecraft(const http::Client& client,
                                                                   std::string_view ms_access_token) {
    auto user = co_await xbl_user(client, ms_access_token);
    if (!user) co_return unexpected(std::move(user).error());
    auto authorized = co_await xsts(client, user->token);
    if (!authorized) co_return unexpected(std::move(authorized).error());
    // Both replies must describe the same users before a hash from one is joined with the token of
    // the other.
    if (!same_claims(user->display_claims, authorized->display_claims))
        co_return unexpected(AuthError::unknown("Invalid or incoherent display claims."));
    // A reference into authorized, which stays in the coroutine frame across the co_await and must
    // not be moved from before the login is done.
    const std::string& user_hash = authorized->display_claims.xui.front().uhs;
    auto game = co_await login(client, user_hash, authorized->token);
    if (!game) co_return unexpected(std::move(game).error());
    // Decoded locally before the profile request, so a token without a readable payload ends the
    // chain without a further request.
    auto payload = decode_token_payload(game->access_token);
    if (!payload) co_return unexpected(std::move(payload).error());
    auto profile = co_await request_minecraft_profile(client, game->access_token);
    if (!profile) co_return unexpected(std::move(profile).error());
    // Filled only once every step has succeeded, so a failure never yields a partial account. The
    // access token is moved last of its uses, after both the payload and the profile were obtained
    // with it.
    Account account;
    account.access_token = std::move(game->access_token);
    account.username = std::move(profile->name);
    account.xuid = std::move(payload->xuid);
    account.uuid = profile->id;
    co_return account;
}

}  // namespace qls::msa

#pragma once
// The Microsoft identity platform (consumers tenant): the device authorization grant that
// starts a sign-in, and the token endpoint polled while the user signs in or asked to
// refresh a stored account.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/expected.hpp"
#include "http/client.hpp"
#include "msa/account.hpp"
#include "msa/auth_error.hpp"
#include "msa/ms_replies.hpp"
#include "runtime/task.hpp"

namespace qls::msa {

inline constexpr std::string_view device_code_path = "/consumers/oauth2/v2.0/devicecode";
inline constexpr std::string_view token_path = "/consumers/oauth2/v2.0/token";
// The scope both ways of signing in ask for, and the one their token replies must carry.
inline constexpr std::string_view request_scope = "XboxLive.signin offline_access";
inline constexpr std::string_view expected_scope = "XboxLive.signin";

// A started device-code sign-in: the codes to show the user, and the HTTP client and
// application id with which every poll is sent.
class DeviceCodeFlow {
public:
    DeviceCodeFlow(MsDeviceAuthSuccess reply, http::Client client, std::shared_ptr<const std::string> app_id)
        : reply_(std::move(reply)), client_(std::move(client)), app_id_(std::move(app_id)) {}

    const MsDeviceAuthSuccess& reply() const { return reply_; }
    const std::string& app_id() const { return *app_id_; }
    const http::Client& client() const { return client_; }

    // Polls the token endpoint, sleeping the reply's interval before every request, until
    // the user has signed in (then runs the sign-in chain and returns the account) or the
    // endpoint answers anything but "authorization_pending". The flow must outlive the task.
    runtime::Task<expected<Account, AuthError>> wait() const;

private:
    MsDeviceAuthSuccess reply_;
    http::Client client_;
    std::shared_ptr<const std::string> app_id_;
};

// Where a device-code sign-in starts from.
class Auth {
public:
    explicit Auth(std::string_view app_id) : app_id(std::make_shared<const std::string>(app_id)) {}

    std::shared_ptr<const std::string> app_id;  // shared with every flow started here
    std::optional<std::string> mkt;             // market code; nothing in the program sets one

    // Builds an HTTP client of its own and asks for a device code. An empty application id
    // fails with Unknown before any request. The Auth must outlive the task.
    runtime::Task<expected<DeviceCodeFlow, AuthError>> request_device_code() const;
};

// One token request. The views point at texts the caller keeps alive until it has finished.
struct TokenRequest {
    struct DeviceCode {
        std::string_view client_id;
        std::string_view device_code;
    };
    struct Refresh {
        std::string_view client_id;
        std::string_view refresh_token;
        std::optional<std::string_view> scope;
        std::optional<std::string_view> client_secret;
    };
    std::variant<DeviceCode, Refresh> value;

    // The form body, members in the order the endpoint documents them.
    std::string form() const;
};

// The token endpoint's answer that is not a failure: the token, or (status 400) the OAuth
// error reply, whose meaning the caller decides.
using TokenReply = std::variant<MsTokenSuccess, MsAuthError>;

// A token reply must be of type "Bearer" (exact case) and carry exactly `scope`, checked in
// that order. Any status but 200 and 400 fails with InvalidStatus, its body unread.
runtime::Task<expected<TokenReply, AuthError>> request_ms_token(const http::Client& client,
                                                                const TokenRequest& request,
                                                                std::string_view scope);

// The device-code form.
std::string device_code_form(std::string_view app_id, const std::optional<std::string>& mkt);

}  // namespace qls::msa

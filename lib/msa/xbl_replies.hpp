#pragma once
// The JSON documents of the Xbox Live, XSTS and game-services exchanges: the replies read,
// the request bodies written (members in ascending key order, as the services sign them),
// and the payload of the game access token.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/uuid.hpp"
#include "json/record.hpp"
#include "msa/uuid_json.hpp"

namespace qls::msa {

struct XblXui {
    std::string uhs;  // user hash
};
struct XblDisplayClaims {
    std::vector<XblXui> xui;
};
// Reply of Xbox Live user authentication and of XSTS authorization.
struct XblSuccess {
    XblDisplayClaims display_claims;
    std::string issue_instant;  // read, never checked
    std::string not_after;      // read, never checked
    std::string token;
};
// Body of an XSTS reply with status 401.
struct XblError {
    std::string identity;
    std::uint32_t xerr = 0;
    std::string message;
    std::string redirect;
};
// Game-services login reply.
struct MinecraftWithXblSuccess {
    std::string username;
    std::string access_token;
    std::string token_type;
    std::uint32_t expires_in = 0;
};
// Game profile reply.
struct MinecraftProfileSuccess {
    Uuid id;
    std::string name;
};
// Payload of the game access token.
struct MinecraftToken {
    std::string xuid;
};

// Request bodies.
struct XblUserProperties {
    std::string auth_method;
    std::string rps_ticket;
    std::string site_name;
};
struct XblUserRequest {
    XblUserProperties properties;
    std::string relying_party;
    std::string token_type;
};
struct XstsProperties {
    std::string sandbox_id;
    std::vector<std::string> user_tokens;
};
struct XstsRequest {
    XstsProperties properties;
    std::string relying_party;
    std::string token_type;
};
struct MinecraftLoginRequest {
    std::string identity_token;
};

}  // namespace qls::msa

#define QLS_MSA_RECORD(Type, ...)                                           \
    template <>                                                             \
    struct qls::json::Record<qls::msa::Type> {                              \
        using T = qls::msa::Type;                                           \
        static constexpr std::string_view name = #Type;                     \
        static constexpr auto members = std::make_tuple(__VA_ARGS__);       \
    }

QLS_MSA_RECORD(XblXui, json::required("uhs", &T::uhs));
QLS_MSA_RECORD(XblDisplayClaims, json::required("xui", &T::xui));
QLS_MSA_RECORD(XblSuccess, json::required("DisplayClaims", &T::display_claims),
               json::required("IssueInstant", &T::issue_instant), json::required("NotAfter", &T::not_after),
               json::required("Token", &T::token));
QLS_MSA_RECORD(XblError, json::required("Identity", &T::identity), json::required("XErr", &T::xerr),
               json::required("Message", &T::message), json::required("Redirect", &T::redirect));
QLS_MSA_RECORD(MinecraftWithXblSuccess, json::required("username", &T::username),
               json::required("access_token", &T::access_token), json::required("token_type", &T::token_type),
               json::required("expires_in", &T::expires_in));
QLS_MSA_RECORD(MinecraftProfileSuccess, json::required<qls::msa::SimpleUuidCodec>("id", &T::id),
               json::required("name", &T::name));
QLS_MSA_RECORD(MinecraftToken, json::required("xuid", &T::xuid));
QLS_MSA_RECORD(XblUserProperties, json::required("AuthMethod", &T::auth_method),
               json::required("RpsTicket", &T::rps_ticket), json::required("SiteName", &T::site_name));
QLS_MSA_RECORD(XblUserRequest, json::required("Properties", &T::properties),
               json::required("RelyingParty", &T::relying_party), json::required("TokenType", &T::token_type));
QLS_MSA_RECORD(XstsProperties, json::required("SandboxId", &T::sandbox_id),
               json::required("UserTokens", &T::user_tokens));
QLS_MSA_RECORD(XstsRequest, json::required("Properties", &T::properties),
               json::required("RelyingParty", &T::relying_party), json::required("TokenType", &T::token_type));
QLS_MSA_RECORD(MinecraftLoginRequest, json::required("identityToken", &T::identity_token));

#undef QLS_MSA_RECORD

#pragma once
// From a Microsoft access token to a game account: Xbox Live user authentication, XSTS
// authorization, the coherence check of their display claims, the game-services login, the
// Xbox user id read from the game access token, and the game profile.
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "http/client.hpp"
#include "msa/account.hpp"
#include "msa/auth_error.hpp"
#include "msa/xbl_replies.hpp"
#include "runtime/task.hpp"

namespace qls::msa {

inline constexpr std::string_view xbl_user_path = "/user/authenticate";
inline constexpr std::string_view xsts_path = "/xsts/authorize";
inline constexpr std::string_view login_path = "/authentication/login_with_xbox";
inline constexpr std::string_view profile_path = "/minecraft/profile";

// Relying parties of the two Xbox exchanges: the Xbox Live authentication domain, and the
// game services' host in the form XSTS expects.
inline constexpr std::string_view xbl_relying_party = "http://auth.xboxlive.com";
inline constexpr std::string_view game_relying_party = "rp://api.minecraftservices.com/";

// The player's profile, asked with a game access token: 401 is OutdatedToken, 403 Unknown
// (the application lacks approval), 404 DoesNotOwnGame, any other status but 200
// InvalidStatus. The client and token must outlive the task.
runtime::Task<expected<MinecraftProfileSuccess, AuthError>> request_minecraft_profile(const http::Client& client,
                                                                                      std::string_view access_token);

// The whole chain over one client; the account's app_id and refresh_token are left empty.
runtime::Task<expected<Account, AuthError>> authenticate_minecraft(const http::Client& client,
                                                                   std::string_view ms_access_token);

// The JSON payload of a game access token (the second of its three "."-separated parts, in
// URL-safe base64 without padding). The signature is not checked.
expected<MinecraftToken, AuthError> decode_token_payload(std::string_view token);

// The request bodies, compact JSON.
std::string xbl_user_body(std::string_view ms_access_token);
std::string xsts_body(std::string_view user_token);
std::string login_body(std::string_view user_hash, std::string_view xsts_token);

// The text of the profile request's 403 answer.
std::string forbidden_message();

}  // namespace qls::msa

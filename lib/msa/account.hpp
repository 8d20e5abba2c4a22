#pragma once
// msa::Account: one signed-in Microsoft account, as the sign-in produces it and the account
// database stores it. The tokens are secrets: nothing in the library writes them anywhere
// but the account database.
#include <string>

#include "core/expected.hpp"
#include "core/uuid.hpp"
#include "msa/auth_error.hpp"
#include "runtime/task.hpp"

namespace qls::msa {

struct Account {
    std::string app_id;         // client id under which the refresh token was issued
    std::string refresh_token;  // Microsoft refresh token
    std::string access_token;   // game-services access token
    std::string username;       // player name
    std::string xuid;           // Xbox user id
    Uuid uuid;                  // player profile id

    // Runs the refresh grant with this account's app_id and refresh_token and the whole
    // sign-in chain, on an HTTP client of its own. Only when everything succeeded are
    // refresh_token, access_token, uuid and username replaced; app_id and xuid stay.
    // The account must outlive the task.
    runtime::Task<expected<void, AuthError>> request_refresh();

    friend bool operator==(const Account&, const Account&) = default;
};

}  // namespace qls::msa

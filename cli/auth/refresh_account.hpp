#pragma once
// Bringing one stored account up to date for `auth refresh` and `start --auth`, with its
// progress and failures printed.
#include "cmd/cli.hpp"
#include "msa/account.hpp"

namespace qls::auth {

// Asks for the profile with the stored token, refreshes the tokens only when that token is
// outdated, and stores the account in the context's database. `account` is updated in place
// whatever the result. `from_start` lowers the profile line and an untouched token's success
// line to info, so a start with a valid token shows nothing of it without -v. False after
// the failure has been printed.
bool refresh_account(cmd::Cli& cli, msa::Account& account, bool from_start);

}  // namespace qls::auth

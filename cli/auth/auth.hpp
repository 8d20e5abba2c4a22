#pragma once
// The `auth` command: signing accounts in, listing, refreshing and forgetting the stored ones.
#include <string_view>

#include "cmd/cli.hpp"
#include "parse/cli_args.hpp"

namespace qls::auth {

// Runs the chosen subcommand; 0 on success, 1 after a reported failure.
int main(cmd::Cli& cli, const parse::AuthArgs& args);

// The device-code sign-in, then the store of the new account. Without an application id it
// fails before any request. In human mode, unless `no_browser`, it waits for a line of
// standard input and then opens the sign-in page when its address is an http(s) one.
int login(cmd::Cli& cli, bool no_browser);

// The stored accounts as a table of username and UUID, in file order.
int list(cmd::Cli& cli);

// Finds the account named by `account` (a UUID in any of its four text forms, else a
// username) and refreshes it (`refresh`) or removes it from the database. An account that
// is not stored is a warning, and 0.
int forget_or_refresh(cmd::Cli& cli, std::string_view account, bool refresh);

}  // namespace qls::auth

/*
 * Turns a stored account into the installer's player identity. The options are checked first, then
 * the account is looked up in the database file, refreshed, and its fields are handed to the
 * installer. Each step that fails ends the function with false, so the installer is written to
 * only after the refresh has succeeded.
 */
#include "start/online_identity.hpp"

#include <utility>

#include "auth/refresh_account.hpp"
#include "cmd/log_msa_error.hpp"
#include "msa/database.hpp"

namespace qls::start {
namespace {

using output::LogLevel;

// Needs at least one of the two options: without a uuid the username is dereferenced unchecked.
// The caller has ruled out the case where both are absent.
void log_account_not_found(cmd::Cli& cli, const parse::StartArgs& args) {
    output::Log log = cli.out.log("error_account_not_found");
    if (args.uuid) {
        const std::string id = args.uuid->hyphenated();
        log.arg(id).line_fmt(LogLevel::Error, "No account found for: {}", id);
    } else {
        log.arg(*args.username).line_fmt(LogLevel::Error, "No account found for username: {}", *args.username);
    }
    log.additional("Use 'quillstone auth login' command to log into your account")
        .additional("Use 'quillstone auth list' to list stored accounts")
        .finish();
}

}  // namespace

bool apply_online_identity(moj::Installer& installer, cmd::Cli& cli, const parse::StartArgs& args) {
    if (!args.uuid && !args.username) {
        cli.out.log("error_missing_auth_uuid_or_username")
            .line(LogLevel::Error, "Missing '--uuid' (-i) or '--username' (-u), required when using '--auth' (-a)")
            .finish();
        return false;
    }
    // Not a failure: the lookup below tests the uuid first, so the username plays no part in it.
    if (args.uuid && args.username) {
        cli.out.log("warn_username_ignored")
            .line(LogLevel::Warn,
                  "You specified both '--uuid' (-i) and '--username' (-u) with '--auth' (-a), so '--username' will "
                  "be ignored")
            .finish();
    }
    const msa::Database db(cli.msa_db_file);
    auto found = args.uuid ? db.load_from_uuid(*args.uuid) : db.load_from_username(*args.username);
    if (!found) {
        cmd::log_msa_database_error(cli, found.error());
        return false;
    }
    // The result has two layers: the outer one failed if the database could not be read, while an
    // empty inner one means the read went well but no account matched.
    if (!*found) {
        log_account_not_found(cli, args);
        return false;
    }
    msa::Account& account = **found;
    if (!auth::refresh_account(cli, account, true)) return false;
    installer.uuid = account.uuid;
    installer.username = std::move(account.username);
    installer.access_token = std::move(account.access_token);
    installer.user_type = "msa";
    installer.xuid = std::move(account.xuid);
    return true;
}

}  // namespace qls::start

/*
 * Sends the parsed `auth` arguments to one subcommand and returns its exit code. Listing loads the
 * whole database into a table; refreshing and forgetting share one function, which looks the
 * account up by UUID or by username and then goes separate ways. The operations pass nothing to
 * each other: each opens the database at the context's path.
 */
#include "auth/auth.hpp"

#include <optional>
#include <type_traits>
#include <variant>

#include "auth/account_entry.hpp"
#include "auth/refresh_account.hpp"
#include "cmd/log_msa_error.hpp"
#include "core/uuid.hpp"
#include "msa/database.hpp"
#include "output/table.hpp"

namespace qls::auth {

using output::LogLevel;

int main(cmd::Cli& cli, const parse::AuthArgs& args) {
    return std::visit(
        [&cli](const auto& a) -> int {
            using A = std::decay_t<decltype(a)>;
            // The last branch takes whatever alternative is not named above it, so a subcommand
            // added to the variant needs its own branch before that one.
            if constexpr (std::is_same_v<A, parse::AuthLoginArgs>) return login(cli, a.no_browser);
            else if constexpr (std::is_same_v<A, parse::AuthListArgs>) return list(cli);
            else if constexpr (std::is_same_v<A, parse::AuthRefreshArgs>) return forget_or_refresh(cli, a.account, true);
            else return forget_or_refresh(cli, a.account, false);
        },
        args.cmd);
}

int list(cmd::Cli& cli) {
    auto loaded = msa::Database(cli.msa_db_file).load();
    if (!loaded) {
        cmd::log_msa_database_error(cli, loaded.error());
        return 1;
    }
    output::Table table = cli.out.table(2);
    {
        output::Row header = table.row();
        header.cell("username").human_text("Username");
        header.cell("uuid").human_text("UUID");
        header.finish();
    }
    table.separator();
    // Two layers: the outer result tells of a failed load, the inner one may hold no accounts at
    // all. The latter still renders the header and returns 0.
    if (*loaded) {
        for (const msa::Account& account : **loaded) {
            output::Row row = table.row();
            row.cell(account.username);
            row.cell(account.uuid.hyphenated());
            row.finish();
        }
    }
    table.render();
    return 0;
}

int forget_or_refresh(cmd::Cli& cli, std::string_view account, bool refresh) {
    const msa::Database db(cli.msa_db_file);
    const auto uuid = Uuid::parse(account);
    // For a removal the entry has already left the database here; the returned account is what
    // remains to name it in the message.
    auto found = refresh ? (uuid ? db.load_from_uuid(*uuid) : db.load_from_username(account))
                         : (uuid ? db.remove_from_uuid(*uuid) : db.remove_from_username(account));
    if (!found) {
        cmd::log_msa_database_error(cli, found.error());
        return 1;
    }
    if (!*found) {
        cli.out.log("auth_account_not_found")
            .arg(account)
            .line_fmt(LogLevel::Warn, "No account found for: {}", account)
            .finish();
        return 0;
    }
    if (refresh) return refresh_account(cli, **found, false) ? 0 : 1;
    account_entry(cli.out, "auth_account_forgot", **found)
        .line_fmt(LogLevel::Success, "Forgot account {} ({})", (*found)->username, (*found)->uuid.hyphenated());
    return 0;
}

}  // namespace qls::auth

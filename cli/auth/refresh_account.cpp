/*
 * Runs the `msa` layer's refresh and prints what happens on the way. `refresh_account` lends a
 * `Printer` to that call, which turns the events it receives into entries; if the call fails, the
 * error goes to the sign-in or the database reporter according to its kind.
 */
#include "auth/refresh_account.hpp"

#include <variant>

#include "auth/account_entry.hpp"
#include "cmd/log_msa_error.hpp"
#include "msa/refresh.hpp"

namespace qls::auth {
namespace {

using output::LogLevel;

class Printer final : public msa::RefreshHandler {
public:
    Printer(output::Output& out, bool from_start) : out_(out), from_start_(from_start) {}

    void on_event(const msa::RefreshEvent& event) override {
        if (const auto* e = std::get_if<msa::AccountRefreshProfile>(&event)) {
            account_entry(out_, "auth_account_refresh_profile", e->account)
                .line_fmt(from_start_ ? LogLevel::Info : LogLevel::Pending, "Refreshing account profile for {}",
                          e->account.uuid.hyphenated());
        } else if (const auto* t = std::get_if<msa::AccountRefreshToken>(&event)) {
            account_entry(out_, "auth_account_refresh_token", t->account)
                .line_fmt(LogLevel::Pending, "Refreshing account token for {}", t->account.uuid.hyphenated());
        } else {
            const auto& r = std::get<msa::AccountRefreshed>(event);
            // Only a start whose token was still good is quiet; new tokens at start, or a run of
            // `auth refresh`, give a success line.
            const bool quiet = from_start_ && !r.token_refreshed;
            account_entry(out_, "auth_account_refreshed", r.account)
                .line_fmt(quiet ? LogLevel::Info : LogLevel::Success, "Refreshed account as {} ({})",
                          r.account.username, r.account.uuid.hyphenated());
        }
    }

private:
    output::Output& out_;
    bool from_start_;
};

}  // namespace

bool refresh_account(cmd::Cli& cli, msa::Account& account, bool from_start) {
    Printer printer(cli.out, from_start);
    auto done = msa::refresh_account(msa::Database(cli.msa_db_file), account, printer);
    if (done) return true;
    // An error that is not an `AuthError` is dereferenced as a `DatabaseError` without a test, so
    // a third kind would need its own branch here.
    if (const auto* auth = done.error().get_if<msa::AuthError>()) cmd::log_msa_auth_error(cli, *auth);
    else cmd::log_msa_database_error(cli, *done.error().get_if<msa::DatabaseError>());
    return false;
}

}  // namespace qls::auth

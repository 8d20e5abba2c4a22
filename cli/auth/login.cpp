// `auth login`: the device-code sign-in as the user sees it.
#include <utility>

#include "auth/account_entry.hpp"
#include "auth/auth.hpp"
#include "cmd/log_msa_error.hpp"
#include "msa/database.hpp"
#include "msa/identity.hpp"
#include "platform/browser.hpp"
#include "runtime/block_on.hpp"

namespace qls::auth {
namespace {

using output::LogLevel;

// No application id ships with the program: say where one is given before anything is sent.
void log_missing_app_id(cmd::Cli& cli) {
    cli.out.log("error_auth_missing_app_id")
        .line(LogLevel::Error, "No authentication application id is set")
        .additional("Give one with --msa-azure-app-id or the environment variable QLS_MSA_AZURE_APP_ID")
        .finish();
}

// The prompt, then the browser on the sign-in page. The address comes from the network, so
// only an absolute http(s) one is handed to the opener; a browser that does not start is
// not worth a line.
void open_browser(cmd::Cli& cli, const std::string& uri) {
    cli.out.log("")
        .line(LogLevel::Pending, "Read the message above, and then press enter to open your web browser")
        .wait_enter()
        .finish();
    if (!platform::is_web_url(uri) || !platform::open_in_browser(uri)) return;
    cli.out.log("auth_web_browser_opened").line(LogLevel::Success, "Your web browser has been opened").finish();
}

}  // namespace

int login(cmd::Cli& cli, bool no_browser) {
    if (cli.msa_azure_app_id.empty()) {
        log_missing_app_id(cli);
        return 1;
    }
    const msa::Auth auth(cli.msa_azure_app_id);
    cli.out.log("auth_request_device_code").line(LogLevel::Pending, "Requesting authentication device code...").finish();
    auto flow = runtime::block_on(auth.request_device_code());
    if (!flow) {
        cmd::log_msa_auth_error(cli, flow.error());
        return 1;
    }
    const msa::MsDeviceAuthSuccess& code = flow->reply();
    cli.out.log("auth_device_code")
        .arg(code.verification_uri)
        .arg(code.user_code)
        .line(LogLevel::Success, code.message)
        .finish();
    if (!cli.out.machine() && !no_browser) open_browser(cli, code.verification_uri);

    cli.out.log("auth_wait").line(LogLevel::Pending, "Waiting for authentication to complete...").finish();
    auto account = runtime::block_on(flow->wait());
    if (!account) {
        cmd::log_msa_auth_error(cli, account.error());
        return 1;
    }
    account_entry(cli.out, "auth_account_authenticated", *account)
        .line_fmt(LogLevel::Success, "Authenticated account as {} ({})", account->username,
                  account->uuid.hyphenated());
    if (auto stored = msa::Database(cli.msa_db_file).store(std::move(*account)); !stored) {
        cmd::log_msa_database_error(cli, stored.error());
        return 1;
    }
    return 0;
}

}  // namespace qls::auth

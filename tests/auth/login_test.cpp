// `auth login`: the device-code sign-in as printed, what it stores, and how it fails.
#include <vector>

#include "auth_fixture.hpp"

namespace qls::auth::test {
namespace {

class Login : public AuthServerTest {
protected:
    std::string link() const { return server_->url("/msa-login/link"); }
    // The code is written as without_code_number leaves it, so this text matches only output that
    // has been through that function.
    std::string message() const {
        return "To sign in, use a web browser to open the page " + link() +
               " and enter the code QLS##### to authenticate.";
    }
};

TEST_F(Login, MachineModePrintsFourRecordsStoresTheAccountAndReadsNoInput) {
    CliCapture cap(Mode::Machine);
    bind(cap);
    // An Enter is ready so that a prompt, if there were one, could go on; input.calls then shows
    // whether anything was read.
    cap.input.text = "\n";
    // The flag is false here and true in the human-mode test without a browser, so it is machine
    // mode alone that must keep the input untouched.
    ASSERT_EQ(login(cap.cli, false), 0) << cap.bytes();
    EXPECT_EQ(without_code_number(cap.bytes()), "auth_request_device_code\n"
                                                "auth_device_code\t" + link() + "\tQLS#####\n"
                                                "auth_wait\n"
                                                "auth_account_authenticated\t" + std::string(kPlayer) + "\tQlsPlayer\n");
    EXPECT_EQ(cap.input.calls, 0);

    auto stored = db().load();
    ASSERT_TRUE(stored && *stored);
    ASSERT_EQ((*stored)->size(), 1u);
    const msa::Account& a = (**stored)[0];
    EXPECT_EQ(a.uuid, uuid(kPlayer));
    EXPECT_EQ(a.username, kName);
    EXPECT_EQ(a.app_id, kAppId);
    EXPECT_EQ(a.xuid, "2535428630152781");
    // An empty token would be found at position 0 and make the searches below fail for a
    // misleading reason.
    EXPECT_FALSE(a.access_token.empty() || a.refresh_token.empty());
    // The tokens go to the database only.
    EXPECT_EQ(cap.bytes().find(a.access_token), std::string::npos);
    EXPECT_EQ(cap.bytes().find(a.refresh_token), std::string::npos);
}

TEST_F(Login, HumanModeWithoutBrowserGoesStraightToWaiting) {
    CliCapture cap(Mode::Human);
    bind(cap);
    cap.input.text = "\n";
    ASSERT_EQ(login(cap.cli, true), 0) << cap.bytes();
    // A pending "[  ..  ]" line ends without a newline, so the "\r" of the line after it returns
    // to its start and writes over it. Only the two "[  OK  ]" lines end in "\n" and stay on the
    // screen.
    EXPECT_EQ(without_code_number(cap.bytes()),
              "\r[  ..  ] Requesting authentication device code..."
              "\r[  OK  ] " + message() + "\n"
              "\r[  ..  ] Waiting for authentication to complete..."
              "\r[  OK  ] Authenticated account as QlsPlayer (" + std::string(kPlayer) + ")\n");
    EXPECT_EQ(cap.input.calls, 0);
}

TEST_F(Login, WithoutApplicationIdFailsBeforeAnyRequest) {
    for (Mode mode : {Mode::Machine, Mode::Human}) {
        CliCapture cap(mode);
        bind(cap);
        // Comes after bind, which sets an id and would undo the clearing.
        cap.cli.msa_azure_app_id.clear();
        EXPECT_EQ(login(cap.cli, true), 1);
        // The hint in human mode is indented by 9 spaces, the width of "[ ERRO ] ", so that it
        // lines up with the message above it.
        EXPECT_EQ(cap.bytes(), mode == Mode::Machine
                                   ? "error_auth_missing_app_id\n"
                                   : "\r[ ERRO ] No authentication application id is set\n"
                                     "\r         Give one with --msa-azure-app-id or the environment variable "
                                     "QLS_MSA_AZURE_APP_ID\n");
    }
    // requests counts the lines of the server's log, so 0 shows that not even a device code was
    // asked for.
    EXPECT_EQ(requests(), 0u);
    EXPECT_FALSE(std::filesystem::exists(db_file()));
}

TEST_F(Login, EachFailureIsReportedAndNothingIsStored) {
    struct Case {
        const char* rule;
        std::string last;       // the error record
        bool code_shown;        // the device code came before the failure
    };
    // The first rule breaks the device-code request itself, so no code is ever printed. The others
    // let the code through and fail the sign-in later, after the wait has begun.
    const std::vector<Case> cases = {
        {R"({"path":"/msa-login/consumers/oauth2/v2.0/devicecode","status":500})", "error_auth_invalid_status\t500",
         false},
        {R"({"account":"declined"})", "error_auth_declined", true},
        {R"({"account":"expired"})", "error_auth_timed_out", true},
        {R"({"account":"xsts 2148916233"})", "error_auth_unknown\tThe account does not have an Xbox account.", true},
        {R"({"account":"no profile"})", "error_auth_does_not_own_game", true},
    };
    for (const Case& c : cases) {
        // The rows share one server, so it is reset before the next rule goes in; otherwise a row
        // could meet the fault of the one before.
        server_->reset();
        fault(c.rule);
        CliCapture cap(Mode::Machine);
        bind(cap);
        EXPECT_EQ(login(cap.cli, true), 1) << c.rule;
        const std::string out = without_code_number(cap.bytes());
        // For the status 500 row this is the request record alone; for the others it is three
        // records, ending with auth_wait.
        const std::string before = c.code_shown ? "auth_request_device_code\nauth_device_code\t" + link() +
                                                      "\tQLS#####\nauth_wait\n"
                                                : "auth_request_device_code\n";
        EXPECT_EQ(out, before + c.last + "\n") << c.rule;
        // The file is not removed between rows, so this holds only if no row so far has created
        // it.
        EXPECT_FALSE(std::filesystem::exists(db_file())) << c.rule;
    }
}

TEST_F(Login, AFailingStoreComesAfterTheSuccessLine) {
    // Text that does not parse lets the sign-in itself succeed and makes only the storing fail.
    write_db("{ not a database");
    CliCapture cap(Mode::Human);
    bind(cap);
    // The exit code is 1 although the success line was printed: an account that could not be
    // stored counts as a failed login.
    EXPECT_EQ(login(cap.cli, true), 1);
    const std::string out = cap.bytes();
    const std::string tail = "\r[  OK  ] Authenticated account as QlsPlayer (" + std::string(kPlayer) +
                             ")\n"
                             "\r[ ERRO ] The authentication database is corrupted and cannot be recovered "
                             "automatically\n"
                             "\r         At " + db_file().string() + "\n";
    // Asserted first because the subtraction below would wrap around for shorter output, and
    // substr throws when its start lies past the end.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(content(), "{ not a database");
}

TEST_F(Login, SigningInAStoredAccountAgainReplacesItInPlace) {
    ASSERT_TRUE(db().store(account("0123456789abcdef0123456789abcdef", "First")));
    // The player's account stands between two others, so a sign-in that removed it and appended
    // the new one would show up as a changed row order.
    ASSERT_TRUE(db().store(account(kPlayer, "OldName")));
    ASSERT_TRUE(db().store(account("fedcba9876543210fedcba9876543210", "Last")));
    // Checks the exit code and the stored account itself, so the account it returns is not needed
    // here.
    signed_in();
    CliCapture cap(Mode::Machine);
    bind(cap);
    ASSERT_EQ(list(cap.cli), 0);
    // Three rows and not four: the account is recognised by its UUID, since its username changes
    // from OldName to QlsPlayer.
    EXPECT_EQ(cap.bytes(), "row\tusername\tuuid\nsep\n"
                           "row\tFirst\t01234567-89ab-cdef-0123-456789abcdef\n"
                           "row\tQlsPlayer\t" + std::string(kPlayer) + "\n"
                           "row\tLast\tfedcba98-7654-3210-fedc-ba9876543210\n");
}

}  // namespace
}  // namespace qls::auth::test

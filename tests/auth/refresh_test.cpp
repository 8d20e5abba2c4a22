// The stored-account refresh as `auth refresh` and `start --auth` print it, and what it stores.
#include <vector>

#include "auth/refresh_account.hpp"
#include "auth_fixture.hpp"

namespace qls::auth::test {
namespace {

// A std::string, so that + can join it to the literals of the expected output; kPlayer is a
// string_view, which has no such operator with a literal.
const std::string P(kPlayer);

class Refresh : public AuthServerTest {};

TEST_F(Refresh, PrintsItsProgressByCallerAndMode) {
    struct Case {
        const char* name;
        const char* rule;  // "" for none
        bool from_start;
        Mode mode;
        std::uint8_t verbosity;
        std::string out;
        std::string username;  // stored afterwards
        bool new_tokens;
    };
    // The rows vary the caller, the mode and the verbosity. When called from start, a plain
    // profile refresh is silent at verbosity 0 and gives "[ INFO ]" lines at 1, while a token
    // refresh shows even at 0. With "times":1 the outdated answer comes once, so the refresh can
    // still succeed.
    const std::vector<Case> cases = {
        {"valid token", "", false, Mode::Machine, 0,
         "auth_account_refresh_profile\t" + P + "\tQlsPlayer\nauth_account_refreshed\t" + P + "\tQlsPlayer\n",
         "QlsPlayer", false},
        {"valid token: the success line replaces the pending one", "", false, Mode::Human, 0,
         "\r[  ..  ] Refreshing account profile for " + P + "\r[  OK  ] Refreshed account as QlsPlayer (" + P + ")\n",
         "QlsPlayer", false},
        {"valid token from start: nothing shows without -v", "", true, Mode::Human, 0, "", "QlsPlayer", false},
        {"valid token from start with -v: info lines", "", true, Mode::Human, 1,
         "\r[ INFO ] Refreshing account profile for " + P + "\n\r[ INFO ] Refreshed account as QlsPlayer (" + P +
             ")\n",
         "QlsPlayer", false},
        {"outdated token: profile, token, refreshed", R"({"account":"outdated","times":1})", false, Mode::Machine, 0,
         "auth_account_refresh_profile\t" + P + "\tQlsPlayer\nauth_account_refresh_token\t" + P +
             "\tQlsPlayer\nauth_account_refreshed\t" + P + "\tQlsPlayer\n",
         "QlsPlayer", true},
        {"outdated token from start: the token line and success show", R"({"account":"outdated","times":1})", true,
         Mode::Human, 0,
         "\r[  ..  ] Refreshing account token for " + P + "\r[  OK  ] Refreshed account as QlsPlayer (" + P + ")\n",
         "QlsPlayer", true},
        {"renamed player: the new name is stored, the tokens stay", R"({"account":"rename NewName"})", false,
         Mode::Machine, 0,
         "auth_account_refresh_profile\t" + P + "\tQlsPlayer\nauth_account_refreshed\t" + P + "\tNewName\n",
         "NewName", false},
    };
    for (const Case& c : cases) {
        // Reset before signed_in, so that a fault left by the row before cannot break this row's
        // sign-in.
        server_->reset();
        std::filesystem::remove(db_file());
        msa::Account stored = signed_in();
        // Set only after the sign-in, which would otherwise meet the fault itself; an empty rule
        // sets none.
        if (*c.rule) fault(c.rule);
        CliCapture cap(c.mode, c.verbosity);
        bind(cap);
        // refresh_account changes the account it is given, so it gets a copy, and stored keeps the
        // old tokens for the comparisons below.
        msa::Account account = stored;
        EXPECT_TRUE(refresh_account(cap.cli, account, c.from_start)) << c.name << "\n" << cap.bytes();
        EXPECT_EQ(cap.bytes(), c.out) << c.name;
        auto after = db().load_from_uuid(uuid(kPlayer));
        ASSERT_TRUE(after && *after) << c.name;
        EXPECT_EQ((*after)->username, c.username) << c.name;
        EXPECT_EQ(**after, account) << c.name << ": the caller sees what was stored";
        // Both sides are bools: a row with new_tokens needs both tokens to differ from those of
        // the sign-in, and a row without it needs both to be unchanged, as after a rename.
        EXPECT_EQ((*after)->refresh_token != stored.refresh_token, c.new_tokens) << c.name;
        EXPECT_EQ((*after)->access_token != stored.access_token, c.new_tokens) << c.name;
    }
}

TEST_F(Refresh, FailuresAreReportedAndLeaveTheDatabaseAsItWas) {
    struct Case {
        const char* rule;
        std::string tail;  // the records after the profile's
    };
    // The first two rules fail the profile step, so the error follows its record directly. The
    // third gets as far as renewing the token, so that record comes before the error.
    const std::vector<Case> cases = {
        {R"({"account":"no profile"})", "error_auth_does_not_own_game\n"},
        {R"({"path":"/game-services/minecraft/profile","status":503})", "error_auth_invalid_status\t503\n"},
        {R"([{"account":"outdated"},{"account":"revoked"}])",
         "auth_account_refresh_token\t" + P + "\tQlsPlayer\nerror_auth_unknown\tAADSTS70000: "},
    };
    for (const Case& c : cases) {
        server_->reset();
        std::filesystem::remove(db_file());
        msa::Account account = signed_in();
        // Taken between the sign-in and the fault, so it is the state that the failing refresh has
        // to leave behind.
        const std::string before = content();
        fault(c.rule);
        CliCapture cap(Mode::Machine);
        bind(cap);
        EXPECT_FALSE(refresh_account(cap.cli, account, false)) << c.rule;
        const std::string head = "auth_account_refresh_profile\t" + P + "\tQlsPlayer\n";
        // Only the beginning is compared, since the third tail stops in the middle of the
        // service's message. substr cuts its count to the text's length, so output that is too
        // short fails the comparison instead of throwing.
        EXPECT_EQ(cap.bytes().substr(0, head.size() + c.tail.size()), head + c.tail) << c.rule << "\n" << cap.bytes();
        EXPECT_EQ(content(), before) << c.rule;
    }
}

TEST_F(Refresh, RefreshSubcommandFindsTheAccountAndSetsTheExitCode) {
    // The blocks below share this one sign-in and run in order: the refresh that succeeds has to
    // come before the fault is set.
    signed_in();
    {
        CliCapture cap(Mode::Machine);
        bind(cap);
        // The last argument picks the action: true refreshes the account found, false forgets it.
        EXPECT_EQ(forget_or_refresh(cap.cli, "QlsPlayer", true), 0);
        EXPECT_EQ(cap.bytes(), "auth_account_refresh_profile\t" + P + "\tQlsPlayer\nauth_account_refreshed\t" + P +
                                   "\tQlsPlayer\n");
    }
    {
        fault(R"({"account":"no profile"})");
        CliCapture cap(Mode::Machine);
        bind(cap);
        // Selected by UUID here and by username above. A refresh that fails gives 1, whereas the
        // unknown name below only warns and gives 0.
        EXPECT_EQ(forget_or_refresh(cap.cli, std::string(kPlayer), true), 1);
    }
    {
        CliCapture cap(Mode::Human);
        bind(cap);
        EXPECT_EQ(forget_or_refresh(cap.cli, "Nobody", true), 0);
        EXPECT_EQ(cap.bytes(), "\r[ WARN ] No account found for: Nobody\n");
    }
}

}  // namespace
}  // namespace qls::auth::test

// The stored-account refresh: which requests it makes, the events it reports, and what it
// stores.
#include <fstream>
#include <sstream>

#include "msa/refresh.hpp"
#include "msa/sign_in.hpp"
#include "msa_fixture.hpp"
#include "platform/scratch.hpp"

namespace qls::msa {
namespace {

using test::describe;
using test::game_token;

// Profile replies spell this same value as 32 hex digits without hyphens, ending in 0a; kNewSimple
// is already in that form and names a different account.
constexpr std::string_view kOld = "00000000-0000-0000-0000-00000000000a";
constexpr std::string_view kNewSimple = "000000000000000000000000000000bb";

// Each event as "<name> <uuid> <username>", taken when it is reported.
class Recorder final : public RefreshHandler {
public:
    void on_event(const RefreshEvent& event) override {
        struct V {
            std::string operator()(const AccountRefreshProfile& e) const { return "profile " + who(e.account); }
            std::string operator()(const AccountRefreshToken& e) const { return "token " + who(e.account); }
            // The prefix shows whether new tokens were fetched on the way: "refreshed-token" when
            // they were, plain "refreshed" when only the profile was read.
            std::string operator()(const AccountRefreshed& e) const {
                return std::string(e.token_refreshed ? "refreshed-token " : "refreshed ") + who(e.account);
            }
            static std::string who(const Account& a) { return a.uuid.hyphenated() + " " + a.username; }
        };
        // Stored as text at once because the account keeps changing during a refresh: the first
        // event of a run shows OldName, the last one NewName.
        events.push_back(std::visit(V{}, event));
    }
    std::vector<std::string> events;
};

class RefreshAccountTest : public test::MsaServerTest {
protected:
    // Built afresh on each call, so a test can hand one copy to the refresh and compare the result
    // with an untouched one.
    static Account stored() {
        Account a;
        a.app_id = "app";
        a.refresh_token = "OLDREFRESH";
        a.access_token = "OLDACCESS";
        a.username = "OldName";
        a.xuid = "1111";
        a.uuid = *Uuid::parse(kOld);
        return a;
    }
    // Reads the raw bytes, so a comparison also catches a rewrite that would load as the same
    // accounts. A missing file gives an empty string.
    std::string content() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path file() const { return dir_ / "db.json"; }
    // Each call makes a new object over the same path, so nothing held by an earlier object
    // carries over between steps.
    Database db() const { return Database(file()); }
    // The refresh grant and sign-in chain answer for `id` and `name`.
    static void chain_answers(std::string_view id, std::string_view name) {
        answer("/consumers/oauth2/v2.0/token", 200,
               R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"MS","refresh_token":"NEWREFRESH"})");
        // One body serves both the user and the XSTS step, because the chain refuses replies whose
        // user hashes differ.
        const std::string xbl = R"({"IssueInstant":"i","NotAfter":"n","Token":"T","DisplayClaims":{"xui":[{"uhs":"H"}]}})";
        answer(xbl_user_path, 200, xbl);
        answer(xsts_path, 200, xbl);
        // The new token names xuid 2222 while the stored account has 1111, so a test can see which
        // of the two survives.
        answer(login_path, 200,
               R"({"username":"u","access_token":)" + test::quoted(game_token("2222")) +
                   R"(,"token_type":"Bearer","expires_in":1})");
        answer(profile_path, 200, R"({"id":)" + test::quoted(id) + R"(,"name":)" + test::quoted(name) + "}");
    }

    platform::test::ScratchDir dir_;
};

// A profile answer of 200 means the access token still works, so there is no token event and
// exactly one request, sent with the old token.
TEST_F(RefreshAccountTest, ValidTokenOnlyUpdatesTheUsername) {
    ASSERT_TRUE(db().store(stored()));
    answer(profile_path, 200, R"({"id":"0000000000000000000000000000000a","name":"NewName"})");
    Account account = stored();
    Recorder events;
    auto done = refresh_account(db(), account, events);
    ASSERT_TRUE(done);
    EXPECT_EQ(events.events, (std::vector<std::string>{"profile " + std::string(kOld) + " OldName",
                                                       "refreshed " + std::string(kOld) + " NewName"}));
    Account want = stored();
    // Comparing whole accounts also proves that the tokens, the xuid and the app id stayed the
    // same.
    want.username = "NewName";
    EXPECT_EQ(account, want);
    EXPECT_EQ(*db().load(), std::vector<Account>{want});
    auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer OLDACCESS");
}

// The 401 is used up by the first profile request, so the one at the end of the chain gets the
// 200. The id ends in a capital A yet parses to the stored UUID, and the database file does not
// exist until the refresh stores the account.
TEST_F(RefreshAccountTest, OutdatedTokenIsRefreshedOnceAndStored) {
    answer(profile_path, 401, "", 1);
    chain_answers("0000000000000000000000000000000A", "Renamed");
    Account account = stored();
    Recorder events;
    ASSERT_TRUE(refresh_account(db(), account, events));
    EXPECT_EQ(events.events, (std::vector<std::string>{"profile " + std::string(kOld) + " OldName",
                                                       "token " + std::string(kOld) + " OldName",
                                                       "refreshed-token " + std::string(kOld) + " Renamed"}));
    EXPECT_EQ(account.refresh_token, "NEWREFRESH");
    EXPECT_EQ(account.access_token, game_token("2222"));
    // The xuid stays 1111 although the new token carries 2222.
    EXPECT_EQ(account.xuid, "1111");
    EXPECT_EQ(*db().load(), std::vector<Account>{account});
    // The first profile request finds the token outdated; the second is the last step of the
    // sign-in chain, so there is no separate check after it.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/minecraft/profile", "/consumers/oauth2/v2.0/token",
                                                 "/user/authenticate", "/xsts/authorize",
                                                 "/authentication/login_with_xbox", "/minecraft/profile"}));
}

// Stored accounts are matched by UUID, not by name: the username is the same here, but the new
// UUID adds a second entry and leaves the old one untouched.
TEST_F(RefreshAccountTest, NewUuidFromTheRefreshIsAppended) {
    ASSERT_TRUE(db().store(stored()));
    answer(profile_path, 401, "", 1);
    chain_answers(kNewSimple, "OldName");
    Account account = stored();
    Recorder events;
    ASSERT_TRUE(refresh_account(db(), account, events));
    auto loaded = db().load();
    // Loading can fail, and a successful load can still hold no list, so both layers are checked
    // before the double dereference.
    ASSERT_TRUE(loaded && *loaded);
    const std::vector<Account>& all = **loaded;
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], stored());
    EXPECT_EQ(all[1], account);
}

TEST_F(RefreshAccountTest, ProfileFailuresAreReturnedAndNothingIsStored) {
    struct Case {
        int status;
        std::string want;
    } cases[] = {{404, "DoesNotOwnGame"}, {403, "Unknown"}, {502, "InvalidStatus 502"}};
    for (const Case& c : cases) {
        // Without the reset the 404 rule of the first case would keep winning over the later ones.
        server_->reset();
        answer(profile_path, c.status, "");
        Account account = stored();
        Recorder events;
        auto done = refresh_account(db(), account, events);
        ASSERT_FALSE(done);
        const auto* auth = done.error().get_if<AuthError>();
        ASSERT_NE(auth, nullptr);
        // Only the start is compared, because the text for a 403 goes on after "Unknown".
        EXPECT_EQ(describe(*auth).substr(0, c.want.size()), c.want);
        // The single event is the profile one; the refresh stops before any token request.
        EXPECT_EQ(events.events.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_EQ(account, stored());
    }
}

// The profile keeps answering 401, so the refresh goes on to the token grant and fails there. That
// makes two events, profile and token, and the error text is the description from the reply.
TEST_F(RefreshAccountTest, FailedTokenRefreshKeepsTheStoredTokens) {
    ASSERT_TRUE(db().store(stored()));
    const std::string before = content();
    answer(profile_path, 401, "");
    answer("/consumers/oauth2/v2.0/token", 400,
           R"({"error":"invalid_grant","error_description":"revoked","trace_id":"t","correlation_id":"c"})");
    Account account = stored();
    Recorder events;
    auto done = refresh_account(db(), account, events);
    ASSERT_FALSE(done);
    EXPECT_EQ(describe(*done.error().get_if<AuthError>()), "Unknown revoked");
    EXPECT_EQ(events.events.size(), 2u);
    EXPECT_EQ(content(), before);
}

TEST_F(RefreshAccountTest, CorruptedDatabaseIsReportedAndKept) {
    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before the refresh reads it.
    std::ofstream(file()) << "{not json";
    answer(profile_path, 200, R"({"id":"0000000000000000000000000000000a","name":"NewName"})");
    Account account = stored();
    Recorder events;
    auto done = refresh_account(db(), account, events);
    ASSERT_FALSE(done);
    // The profile request succeeded, so the error comes from the storing step and has the database
    // type, not AuthError.
    const auto* error = done.error().get_if<DatabaseError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->is<DatabaseError::Corrupted>());
    EXPECT_EQ(account.username, "NewName") << "the caller keeps the refreshed values";
    EXPECT_EQ(content(), "{not json");
}

}  // namespace
}  // namespace qls::msa

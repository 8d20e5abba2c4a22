// The Xbox Live -> XSTS -> game-services chain, the game profile, the token payload, the
// device-code wait and the account refresh, against a local stand-in for every service.
#include <chrono>
#include <stdexcept>

#include "msa/identity.hpp"
#include "msa/sign_in.hpp"
#include "msa_fixture.hpp"

namespace qls::msa {
namespace {

using test::describe;
using test::game_token;
using test::quoted;

// One value in two spellings: profile replies must use the first, and hyphenated() prints the
// second. A hyphenated id in a reply is refused.
constexpr std::string_view kUuidSimple = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kUuid = "01234567-89ab-cdef-0123-456789abcdef";

// The list is pasted in as raw JSON, so a caller can pass no claim, one, or several separated by
// commas.
std::string xbl_reply(std::string_view token, std::string_view uhs_list) {
    return R"({"IssueInstant":"2024-01-01T00:00:00Z","NotAfter":"2024-01-02T00:00:00Z","Token":)" + quoted(token) +
           R"(,"DisplayClaims":{"xui":[)" + std::string(uhs_list) + "]}}";
}
// The type is a parameter because the chain compares it exactly: "Bearer" passes and "bearer" is
// an error.
std::string login_reply(std::string_view access_token, std::string_view type = "Bearer") {
    return R"({"username":"u","access_token":)" + quoted(access_token) + R"(,"token_type":)" + quoted(type) +
           R"(,"expires_in":86400})";
}
std::string profile_reply(std::string_view id, std::string_view name) {
    return R"({"id":)" + quoted(id) + R"(,"name":)" + quoted(name) + R"(,"skins":[]})";
}
// Serves both the device-code poll and the refresh grant, which read the same reply shape.
std::string ms_token_reply(std::string_view access, std::string_view refresh) {
    return R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":3600,"access_token":)" + quoted(access) +
           R"(,"refresh_token":)" + quoted(refresh) + "}";
}
// The code selects the error variant; for a code without its own variant, the description becomes
// the text of Unknown.
std::string oauth_error(std::string_view code, std::string_view description) {
    return R"({"error":)" + quoted(code) + R"(,"error_description":)" + quoted(description) +
           R"(,"trace_id":"t","correlation_id":"c"})";
}

class SignInTest : public test::MsaServerTest {
protected:
    // Every service answers as for a player who owns the game.
    static void services_ok(std::string_view xuid = "2535000000000001", std::string_view name = "Steve") {
        // Both replies carry the hash UHS1, since the chain compares them. The rules have no limit
        // and rank behind those queued earlier, so a test queues its special answers before
        // calling this.
        answer(xbl_user_path, 200, xbl_reply("USERTOKEN", R"({"uhs":"UHS1"})"));
        answer(xsts_path, 200, xbl_reply("XSTSTOKEN", R"({"uhs":"UHS1"})"));
        answer(login_path, 200, login_reply(game_token(xuid)));
        answer(profile_path, 200, profile_reply(kUuidSimple, name));
    }
    static http::Client client() {
        auto c = http::http_client_builder().build();
        if (!c) throw std::runtime_error("no HTTP client");  // fails this test, not the program
        return *c;
    }
    // Runs the whole chain before returning, so the temporary client and the viewed token outlive
    // the work that uses them.
    static expected<Account, AuthError> chain(std::string_view ms_token = "MSTOKEN") {
        return runtime::block_on(authenticate_minecraft(client(), ms_token));
    }
};

// The ampersand in the token shows that the ticket goes into JSON as it is, with only "d=" put in
// front and no form encoding.
TEST_F(SignInTest, ChainSendsEachBodyAndBuildsTheAccount) {
    services_ok();
    auto account = chain("MS&TOKEN");
    ASSERT_TRUE(account) << describe(account.error());
    // The chain sees just a Microsoft token, so app id and refresh token stay empty; the
    // device-code wait and the account refresh supply them.
    EXPECT_EQ(account->app_id, "");
    EXPECT_EQ(account->refresh_token, "");
    EXPECT_EQ(account->access_token, game_token("2535000000000001"));
    EXPECT_EQ(account->username, "Steve");
    EXPECT_EQ(account->xuid, "2535000000000001");
    EXPECT_EQ(account->uuid.hyphenated(), kUuid);

    auto log = requests();
    // A fatal check, because the lines below index the log up to 3.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method + " " + log[0].path, "POST /user/authenticate");
    // The body is compared as one string, so the order of the keys matters too. SiteName is the
    // local server's host here, because the service address points there.
    EXPECT_EQ(log[0].body,
              R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=MS&TOKEN","SiteName":"127.0.0.1"},)"
              R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(log[1].method + " " + log[1].path, "POST /xsts/authorize");
    EXPECT_EQ(log[1].body,
              R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["USERTOKEN"]},)"
              R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
    EXPECT_EQ(log[2].method + " " + log[2].path, "POST /authentication/login_with_xbox");
    // The identity token joins the user hash and the XSTS token; the earlier USERTOKEN is spent on
    // the XSTS request and does not appear.
    EXPECT_EQ(log[2].body, R"({"identityToken":"XBL3.0 x=UHS1;XSTSTOKEN"})");
    // The first three requests are the ones with a body; the profile request is a GET.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log[i].header("Content-Type"), "application/json");
    EXPECT_EQ(log[3].method + " " + log[3].path, "GET /minecraft/profile");
    EXPECT_EQ(log[3].header("Authorization"), "Bearer " + game_token("2535000000000001"));
    for (const auto& r : log) {
        EXPECT_EQ(r.header("User-Agent"), "quillstone/5.0.6");
        // An empty value here means that the header was not sent.
        EXPECT_EQ(r.header("x-xbl-contract-version"), "");
        EXPECT_EQ(r.conn, log[0].conn) << "one client, one connection";
    }
}

// Each row spoils one step and leaves the others good. The request count proves that the chain
// stops there: a refused login gives 3, so the profile is never asked for.
TEST_F(SignInTest, ChainFailures) {
    // A 401 from XSTS has its own error body, and its message is passed on only if the whole body
    // parses. A missing Redirect or a negative XErr makes it an http error instead. The code
    // 2148916233 is above the signed 32-bit maximum of 2147483647. The claim lists must match in
    // length and in letter case, so uhs1 does not equal UHS1.
    struct Case {
        std::string name;
        std::string_view path;
        int status;
        std::string body;
        std::string want;
        std::size_t requests;  // how far the chain got
    } cases[] = {
        {"user auth 401", xbl_user_path, 401, "{}", "InvalidStatus 401", 1},
        {"user auth bad body", xbl_user_path, 200, R"({"Token":"T"})", "Internal http", 1},
        {"xsts 401", xsts_path, 401, R"({"Identity":"0","XErr":2148916233,"Message":"no account","Redirect":"r"})",
         "Unknown no account", 2},
        {"xsts 401 empty message", xsts_path, 401, R"({"Identity":"0","XErr":1,"Message":"","Redirect":"r"})",
         "Unknown ", 2},
        {"xsts 401 without Redirect", xsts_path, 401, R"({"Identity":"0","XErr":1,"Message":"m"})", "Internal http", 2},
        {"xsts 401 negative XErr", xsts_path, 401, R"({"Identity":"0","XErr":-1,"Message":"m","Redirect":"r"})",
         "Internal http", 2},
        {"xsts 500", xsts_path, 500, "{}", "InvalidStatus 500", 2},
        {"xsts no claims", xsts_path, 200, xbl_reply("X", ""), "Unknown Invalid or incoherent display claims.", 2},
        {"xsts more claims", xsts_path, 200, xbl_reply("X", R"({"uhs":"UHS1"},{"uhs":"UHS1"})"),
         "Unknown Invalid or incoherent display claims.", 2},
        {"xsts other hash", xsts_path, 200, xbl_reply("X", R"({"uhs":"uhs1"})"),
         "Unknown Invalid or incoherent display claims.", 2},
        {"login 403", login_path, 403, "{}", "InvalidStatus 403", 3},
        {"login lower-case bearer", login_path, 200, login_reply(game_token("1"), "bearer"),
         "Unknown Unexpected token type: bearer", 3},
        {"token of two parts", login_path, 200, login_reply("a.b"), "Unknown Malformed token.", 3},
        {"token without xuid", login_path, 200, login_reply("a." + test::base64url(R"({"x":"1"})") + ".c"),
         "Internal json", 3},
        {"profile 401", profile_path, 401, "{}", "OutdatedToken", 4},
        {"profile 404", profile_path, 404, "{}", "DoesNotOwnGame", 4},
        {"profile 500", profile_path, 500, "{}", "InvalidStatus 500", 4},
        {"profile hyphenated id", profile_path, 200, profile_reply(kUuid, "Steve"), "Internal http", 4},
    };
    for (const Case& c : cases) {
        server_->reset();
        // The counts below are per case, so the log has to start empty each time and not just once
        // per test.
        server_->control("/_ctl/log/clear");
        answer(c.path, c.status, c.body);  // added first, so it wins over the good answer
        services_ok();
        auto account = chain();
        ASSERT_FALSE(account) << c.name;
        EXPECT_EQ(describe(account.error()), c.want) << c.name;
        EXPECT_EQ(requests().size(), c.requests) << c.name;
    }
}

TEST_F(SignInTest, BothEmptyClaimListsFail) {
    answer(xbl_user_path, 200, xbl_reply("U", ""));
    services_ok();
    auto account = chain();
    ASSERT_FALSE(account);
    EXPECT_EQ(describe(account.error()), "Unknown Invalid or incoherent display claims.");
}

// Both replies list H1 and H2 in the same order. More than one claim is accepted as long as the
// lists agree, and the first hash goes into the identity token.
TEST_F(SignInTest, UserHashComesFromTheXstsReply) {
    answer(xbl_user_path, 200, xbl_reply("U", R"({"uhs":"H1"},{"uhs":"H2"})"));
    answer(xsts_path, 200, xbl_reply("X", R"({"uhs":"H1"},{"uhs":"H2"})"));
    services_ok();
    ASSERT_TRUE(chain());
    // Index 2 is the login request, after user and XSTS authentication. With at(), a shorter log
    // throws and fails the test instead of reading past the end.
    EXPECT_EQ(requests().at(2).body, R"({"identityToken":"XBL3.0 x=H1;X"})");
}

// Capital hex digits are accepted and printed in lower case, while an id of 31 digits or a reply
// without a name is an http error. Of the statuses, 401 and 404 have their own variants; 429 is
// passed on as a number.
TEST_F(SignInTest, ProfileAnswers) {
    struct Case {
        int status;
        std::string body;
        std::string want;
    } cases[] = {
        {200, profile_reply("0123456789ABCDEF0123456789ABCDEF", "Alex"), "ok Alex 01234567-89ab-cdef-0123-456789abcdef"},
        {200, profile_reply("0123456789abcdef0123456789abcde", "Alex"), "Internal http"},
        {200, R"({"id":"0123456789abcdef0123456789abcdef"})", "Internal http"},
        {401, "", "OutdatedToken"},
        {404, "", "DoesNotOwnGame"},
        {429, "", "InvalidStatus 429"},
    };
    for (const Case& c : cases) {
        // The first matching rule wins, so the previous case's answer has to go before the next
        // one is queued.
        server_->reset();
        answer(profile_path, c.status, c.body);
        auto profile = runtime::block_on(request_minecraft_profile(client(), "TOKEN"));
        // Success and failure are flattened into one string, so a single comparison covers both
        // kinds of row.
        std::string got = profile ? "ok " + profile->name + " " + profile->id.hyphenated() : describe(profile.error());
        EXPECT_EQ(got, c.want) << c.status << " " << c.body;
    }
}

TEST_F(SignInTest, ProfileForbiddenNamesTheGameServicesHost) {
    answer(profile_path, 403, "");
    auto profile = runtime::block_on(request_minecraft_profile(client(), "TOKEN"));
    ASSERT_FALSE(profile);
    const auto* unknown = profile.error().get_if<AuthError::Unknown>();
    ASSERT_NE(unknown, nullptr);
    // The closing bracket directly after the address shows that the host is named without its
    // port.
    EXPECT_NE(unknown->text.find("(127.0.0.1)"), std::string::npos) << unknown->text;
    EXPECT_NE(unknown->text.find("approved by Mojang"), std::string::npos) << unknown->text;
}

TEST_F(SignInTest, TokenWithControlCharacterIsRefusedWithoutARequest) {
    // A good answer is waiting, so if the request were sent after all, the call would succeed and
    // the test would fail.
    answer(profile_path, 200, profile_reply(kUuidSimple, "Steve"));
    // A line break inside the token would end the Authorization header and start another one. The
    // request is therefore refused while it is being built, and the log stays empty.
    auto profile = runtime::block_on(request_minecraft_profile(client(), "TOKEN\r\nX-Injected: 1"));
    ASSERT_FALSE(profile);
    EXPECT_EQ(describe(profile.error()), "Internal http");
    EXPECT_TRUE(requests().empty());
}

// Needs no server, as decoding works on the string alone. A token must have exactly three parts,
// but the first and last are not looked at and may be empty.
TEST(TokenPayloadTest, DecodesTheSecondPartStrictly) {
    // The JSON is 23 bytes, which encode to 31 characters. Adding "=" or "+" therefore brings the
    // length to a regular 32, so those two rows fail on the character itself and not on the
    // length.
    const std::string payload = test::base64url(R"({"xuid":"42","other":1})");
    // The two literal payloads ending in R and Q differ only in the last character. Of its six
    // bits just the top two carry data: Q is 010000 and decodes, R is 010001 and is refused, so
    // each payload has one accepted spelling. An empty middle part decodes to no bytes, and the
    // JSON step then fails.
    struct Case {
        std::string token;
        std::string want;
    } cases[] = {
        {"h." + payload + ".s", "ok 42"},
        {"." + payload + ".", "ok 42"},
        {"h." + payload, "Unknown Malformed token."},
        {"h." + payload + ".s.t", "Unknown Malformed token."},
        {"no dots", "Unknown Malformed token."},
        {"h." + payload + "=.s", "Unknown Invalid token payload encoding."},
        {"h.e30=.s", "Unknown Invalid token payload encoding."},
        {"h." + payload + "+.s", "Unknown Invalid token payload encoding."},
        {"h.e30AA.s", "Unknown Invalid token payload encoding."},                   // one lone character
        {"h.eyJ4dWlkIjoiNDIifR.s", "Unknown Invalid token payload encoding."},   // unused bits set
        {"h.eyJ4dWlkIjoiNDIifQ.s", "ok 42"},
        {"h.e30.s", "Internal json"},                      // {} has no xuid
        {"h." + test::base64url("[\"7\"]") + ".s", "ok 7"},  // array form
        {"h..s", "Internal json"},
    };
    for (const Case& c : cases) {
        auto got = decode_token_payload(c.token);
        EXPECT_EQ(got ? "ok " + got->xuid : describe(got.error()), c.want) << c.token;
    }
}

class WaitTest : public SignInTest {
protected:
    static constexpr std::string_view kToken = "/consumers/oauth2/v2.0/token";

    // Runs the public path from the device-code request to the end of the wait. An interval of 0
    // lets tests poll without delay; a failed first request is returned as the same error type.
    static expected<Account, AuthError> sign_in(std::uint32_t interval) {
        // The device code contains a space, so the poll bodies show whether it is form-encoded.
        answer("/consumers/oauth2/v2.0/devicecode", 200,
               R"({"device_code":"DEV 1","user_code":"U","verification_uri":"V","expires_in":1,"interval":)" +
                   std::to_string(interval) + R"(,"message":"M"})");
        Auth auth("the-app");
        auto flow = runtime::block_on(auth.request_device_code());
        if (!flow) return unexpected(std::move(flow).error());
        return runtime::block_on(flow->wait());
    }
};

// Rules are used up in order, so the polls see pending, pending, then the tokens. The log holds 8
// requests: one for the device code, three polls and four steps of the chain.
TEST_F(WaitTest, PollsWhilePendingOnTheFlowsClientThenSignsIn) {
    answer(kToken, 400, oauth_error("authorization_pending", "wait"), 2);
    answer(kToken, 200, ms_token_reply("MSACCESS", "MSREFRESH"));
    services_ok();
    auto account = sign_in(0);
    ASSERT_TRUE(account) << describe(account.error());
    EXPECT_EQ(account->app_id, "the-app");
    EXPECT_EQ(account->refresh_token, "MSREFRESH");
    EXPECT_EQ(account->username, "Steve");
    auto log = requests();
    ASSERT_EQ(log.size(), 8u);
    // Index 0 is the device-code request, so the polls are 1 to 3 and the chain starts at 4. The
    // space in "DEV 1" arrives as a plus sign.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(log[i].path, kToken);
        EXPECT_EQ(log[i].body,
                  "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=the-app&device_code=DEV+1");
    }
    EXPECT_EQ(log[4].body.find(R"("RpsTicket":"d=MSACCESS")") != std::string::npos, true) << log[4].body;
    for (const auto& r : log) EXPECT_EQ(r.conn, log[0].conn) << "every poll and step reuses the flow's client";
}

// Only the exact code authorization_pending keeps the wait going. A different letter case ends it,
// and so does slow_down, which is not treated as a request to poll less often.
TEST_F(WaitTest, EndsOnEveryOtherErrorCode) {
    struct Case {
        std::string code;
        std::string want;
    } cases[] = {
        {"authorization_declined", "Declined"},
        {"expired_token", "TimedOut"},
        {"slow_down", "Unknown slow down, please"},
        {"Authorization_Pending", "Unknown slow down, please"},
        {"bad_verification_code", "Unknown slow down, please"},
    };
    for (const Case& c : cases) {
        server_->reset();
        server_->control("/_ctl/log/clear");
        // One pending answer comes first, so the ending code is met inside the polling loop. The
        // three requests are the device code, the pending poll and the final poll.
        answer(kToken, 400, oauth_error("authorization_pending", "wait"), 1);
        answer(kToken, 400, oauth_error(c.code, "slow down, please"));
        auto account = sign_in(0);
        ASSERT_FALSE(account) << c.code;
        EXPECT_EQ(describe(account.error()), c.want) << c.code;
        EXPECT_EQ(requests().size(), 3u) << c.code << ": no poll after the answer";
    }
}

// The very first poll is answered with a refusal, so the second that passes can only lie before
// it.
TEST_F(WaitTest, SleepsOneFullIntervalBeforeTheFirstPoll) {
    answer(kToken, 400, oauth_error("authorization_declined", "no"));
    // The steady clock is not moved by changes to the system time. Only a lower bound is checked,
    // because a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    auto account = sign_in(1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(account);
    EXPECT_EQ(describe(account.error()), "Declined");
    EXPECT_GE(elapsed, std::chrono::seconds(1));
}

// An empty 503 is reported by its status, without an attempt to go on polling.
TEST_F(WaitTest, TokenRequestFailureEndsTheWait) {
    answer(kToken, 503, "");
    auto account = sign_in(0);
    ASSERT_FALSE(account);
    EXPECT_EQ(describe(account.error()), "InvalidStatus 503");
}

class RefreshTest : public SignInTest {
protected:
    // Each value differs from what the replies carry, so a replaced field and a kept one can be
    // told apart.
    static Account stored() {
        Account a;
        a.app_id = "stored-app";
        a.refresh_token = "OLDREFRESH";
        a.access_token = "OLDACCESS";
        a.username = "OldName";
        a.xuid = "1111";
        a.uuid = *Uuid::parse("ffffffff-ffff-ffff-ffff-ffffffffffff");
        return a;
    }
};

// The new token names xuid 9999, yet the account keeps 1111; the name, the UUID and both tokens
// are replaced.
TEST_F(RefreshTest, ReplacesTokensAndProfileButKeepsAppIdAndXuid) {
    answer("/consumers/oauth2/v2.0/token", 200, ms_token_reply("NEWMS", "NEWREFRESH"));
    services_ok("9999", "NewName");
    Account account = stored();
    auto done = runtime::block_on(account.request_refresh());
    ASSERT_TRUE(done) << describe(done.error());
    EXPECT_EQ(account.app_id, "stored-app");
    EXPECT_EQ(account.xuid, "1111");
    EXPECT_EQ(account.refresh_token, "NEWREFRESH");
    EXPECT_EQ(account.access_token, game_token("9999"));
    EXPECT_EQ(account.username, "NewName");
    EXPECT_EQ(account.uuid.hyphenated(), kUuid);
    auto log = requests();
    // One refresh grant and the four steps of the chain.
    ASSERT_EQ(log.size(), 5u);
    // The stored app id is sent as client_id, and the space between the two scopes is encoded as a
    // plus sign.
    EXPECT_EQ(log[0].body,
              "grant_type=refresh_token&client_id=stored-app&scope=XboxLive.signin+offline_access&refresh_token=OLDREFRESH");
}

// In the last row the grant and the login have already succeeded when the profile fails, so the
// account must be written only after every step is done. In a refresh, authorization_pending is an
// ordinary error and causes no polling.
TEST_F(RefreshTest, LeavesTheAccountUnchangedOnFailure) {
    struct Case {
        std::string_view path;
        int status;
        std::string body;
        std::string want;
    } cases[] = {
        {"/consumers/oauth2/v2.0/token", 400, oauth_error("invalid_grant", "The refresh token was revoked"),
         "Unknown The refresh token was revoked"},
        {"/consumers/oauth2/v2.0/token", 400, oauth_error("authorization_pending", "pending"), "Unknown pending"},
        {"/consumers/oauth2/v2.0/token", 500, "", "InvalidStatus 500"},
        {profile_path, 404, "", "DoesNotOwnGame"},
    };
    for (const Case& c : cases) {
        server_->reset();
        // Queued before the good answers so that it wins. In the profile row the grant below is
        // the one that answers, which lets the chain reach its last step.
        answer(c.path, c.status, c.body);
        answer("/consumers/oauth2/v2.0/token", 200, ms_token_reply("NEWMS", "NEWREFRESH"));
        services_ok();
        Account account = stored();
        auto done = runtime::block_on(account.request_refresh());
        ASSERT_FALSE(done) << c.body;
        EXPECT_EQ(describe(done.error()), c.want);
        EXPECT_EQ(account, stored());
    }
}

}  // namespace
}  // namespace qls::msa

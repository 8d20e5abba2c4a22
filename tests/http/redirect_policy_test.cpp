/*
 * Checks which redirects the client follows when a request carries credentials, and that HTTPS is
 * not led down to plain HTTP. Two servers on different ports act as two origins; their token files
 * differ, so a body or a log shows who was reached. Both live for the whole suite, and their rules
 * and logs are cleared before each test. A redirect withheld from a credential comes back as the
 * 3xx answer itself, while the step down to HTTP is an error.
 */
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "platform/scratch.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qls::http {
namespace {

using qls::test::TestServer;

Request token_post(std::string url) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = "grant_type=refresh_token&refresh_token=SECRET";
    // The plain GETs below leave this unset, and may be led to another port.
    r.carries_credentials = true;
    return r;
}

// For "/start", "/token" and 307 this gives
// {"path":"/start","redirect":{"to":"/token","status":307}}. Nothing is escaped, so neither text
// may hold a quote or backslash.
std::string redirect_rule(const std::string& path, const std::string& to, int status) {
    return R"({"path":")" + path + R"(","redirect":{"to":")" + to + R"(","status":)" + std::to_string(status) +
           "}}";
}

class RedirectPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new TestServer();
        elsewhere_ = new TestServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete elsewhere_;
    }
    void SetUp() override {
        for (TestServer* s : {server_, elsewhere_}) {
            s->reset();
            s->control("/_ctl/log/clear");
        }
        server_->put("token", R"({"ok":1})");
        elsewhere_->put("token", R"({"stolen":1})");
    }
    static TestServer* server_;
    static TestServer* elsewhere_;
};
TestServer* RedirectPolicyTest::server_ = nullptr;
TestServer* RedirectPolicyTest::elsewhere_ = nullptr;

TEST_F(RedirectPolicyTest, ACredentialGoesToNoOtherPortHostOrScheme) {
    // Same host, other port; other host name; other scheme (same port).
    const std::string port = std::to_string(server_->port());
    for (const std::string& to : {elsewhere_->url("/token"), "http://localhost:" + port + "/token",
                                  "https://127.0.0.1:" + port + "/token"}) {
        for (int status : {307, 308, 302}) {
            server_->reset();
            server_->control("/_ctl/log/clear");
            server_->faults(redirect_rule("/start", to, status));
            auto got = fetch(shared(), token_post(server_->url("/start")));
            // A withheld redirect is not an error: the caller gets the 3xx answer, and the log
            // shows the /start request alone.
            ASSERT_TRUE(got) << to << ": " << got.error().text();
            EXPECT_EQ(got->status, status) << to;
            EXPECT_EQ(server_->log_lines().size(), 1u) << to;
        }
    }
    // The loop never clears this log, so one check covers every round.
    EXPECT_TRUE(elsewhere_->log_lines().empty());
}

TEST_F(RedirectPolicyTest, ACredentialFollowsARedirectOnItsOwnOrigin) {
    // 307 repeats the method and the body, so the credential must reappear in the second request.
    server_->faults(redirect_rule("/start", "/token", 307));
    auto got = fetch(shared(), token_post(server_->url("/start")));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, R"({"ok":1})");
    auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TestServer::field(lines[1], "body"), "grant_type=refresh_token&refresh_token=SECRET");
}

TEST_F(RedirectPolicyTest, OtherRequestsFollowARedirectToAnotherPort) {
    server_->faults(redirect_rule("/start", elsewhere_->url("/token"), 302));
    auto got = fetch(shared(), Request::get(server_->url("/start")));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, R"({"stolen":1})");
}

TEST(RedirectFromTls, HttpsNeverRedirectsToHttp) {
    TestServer tls(TestServer::Options{.tls = true});
    TestServer plain;
    tls.put("doc", "secure");
    plain.put("doc", "plain");
    auto trusting = [&] {
        const platform::test::ScopedEnv cert("SSL_CERT_FILE", tls.cert_path().string());
        return http_client_builder().build();
    }();
    ASSERT_TRUE(trusting) << trusting.error().text();
    // The controls of a TLS server go over TLS too.
    Request rule;
    rule.method = "POST";
    rule.url = tls.url("/_ctl/faults");
    rule.body = "[" + redirect_rule("/down", plain.url("/doc"), 302) + "," + redirect_rule("/same", "/doc", 302) + "]";
    ASSERT_TRUE(fetch(*trusting, std::move(rule)));

    auto down = fetch(*trusting, Request::get(tls.url("/down")));
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().kind(), ErrorKind::redirect) << down.error().text();
    EXPECT_TRUE(plain.log_lines().empty());
    // A redirect that stays within the TLS server is followed, so the refusal above is not a
    // refusal of redirects as such.
    auto same = fetch(*trusting, Request::get(tls.url("/same")));
    ASSERT_TRUE(same) << same.error().text();
    EXPECT_EQ(same->body, "secure");
}

}  // namespace
}  // namespace qls::http

// Device-code and token requests against a local stand-in for the identity platform.
#include <stdexcept>

#include "msa/form.hpp"
#include "msa/identity.hpp"
#include "msa_fixture.hpp"

namespace qls::msa {
namespace {

using test::describe;

constexpr std::string_view kDevicePath = "/consumers/oauth2/v2.0/devicecode";
constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";
// Holds all six members with distinct values, so that a field read into the wrong place shows up
// in the comparisons.
constexpr std::string_view kDeviceReply =
    R"({"device_code":"DEV","user_code":"ABCD-EFGH","verification_uri":"https://www.microsoft.com/link",)"
    R"("expires_in":900,"interval":5,"message":"Go and sign in"})";

// ASCII letters, digits and the four characters * - . _ stay as they are, and a space becomes a
// plus. Every other byte turns into a percent sign and two upper-case hex digits, so the two UTF-8
// bytes of é give %C3%A9. Unlike in plain URL encoding, the tilde is escaped too.
TEST(FormTest, EncodesLikeTheUrlStandardSerializer) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019"}, {"*-._", "*-._"},   {"a b", "a+b"},       {"~!'()", "%7E%21%27%28%29"},
        {"&=+%", "%26%3D%2B%25"},   {"é", "%C3%A9"},    {"a/b:c", "a%2Fb%3Ac"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(form_encode(c.in), c.out) << c.in;
}

// Bodies are compared whole, so the order of the pairs is fixed. An absent optional drops its pair
// entirely instead of sending an empty value: without a scope, the refresh token follows client_id
// directly, and a client secret comes last.
TEST(FormTest, BodiesHoldTheirPairsInOrder) {
    EXPECT_EQ(device_code_form("app id", std::nullopt), "client_id=app+id&scope=XboxLive.signin+offline_access");
    EXPECT_EQ(device_code_form("app", std::string("en-GB")),
              "client_id=app&scope=XboxLive.signin+offline_access&mkt=en-GB");
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((TokenRequest{TokenRequest::DeviceCode{"app", "D/1"}}.form()),
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=app&device_code=D%2F1");
    EXPECT_EQ((TokenRequest{TokenRequest::Refresh{"app", "R.1", "XboxLive.signin offline_access", std::nullopt}}.form()),
              "grant_type=refresh_token&client_id=app&scope=XboxLive.signin+offline_access&refresh_token=R.1");
    EXPECT_EQ((TokenRequest{TokenRequest::Refresh{"app", "R", std::nullopt, "s"}}.form()),
              "grant_type=refresh_token&client_id=app&refresh_token=R&client_secret=s");
}

class IdentityTest : public test::MsaServerTest {
protected:
    // Runs the asynchronous request to its end on the spot, so that a test can look at the result
    // and the server's log straight after.
    static expected<DeviceCodeFlow, AuthError> device_code(const Auth& auth) {
        return runtime::block_on(auth.request_device_code());
    }
    // Builds a new client for each request. The scope passed last is what the reply's own scope is
    // compared with, whatever scope the request asked for.
    static expected<TokenReply, AuthError> token(const TokenRequest& request) {
        auto client = http::http_client_builder().build();
        if (!client) throw std::runtime_error("no HTTP client");  // fails this test, not the program
        return runtime::block_on(request_ms_token(*client, request, expected_scope));
    }
    // Sets the server's answer before sending. The device code request is only a vehicle here:
    // what matters to the caller is how the reply is read.
    static expected<TokenReply, AuthError> token_answered(int status, std::string_view body) {
        answer(kTokenPath, status, body);
        return token(TokenRequest{TokenRequest::DeviceCode{"app", "DEV"}});
    }
};

TEST_F(IdentityTest, DeviceCodeRequestSendsTheFormAndKeepsTheReply) {
    answer(kDevicePath, 200, kDeviceReply);
    Auth auth("00000000-app");
    auto flow = device_code(auth);
    ASSERT_TRUE(flow) << describe(flow.error());
    EXPECT_EQ(flow->reply().device_code, "DEV");
    EXPECT_EQ(flow->reply().user_code, "ABCD-EFGH");
    EXPECT_EQ(flow->reply().verification_uri, "https://www.microsoft.com/link");
    EXPECT_EQ(flow->reply().expires_in, 900u);
    EXPECT_EQ(flow->reply().interval, 5u);
    EXPECT_EQ(flow->reply().message, "Go and sign in");
    EXPECT_EQ(flow->app_id(), "00000000-app");
    auto log = requests();
    // Stops the test when the count is wrong, because log[0] below needs an entry; it also shows
    // that the request was sent just once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, kDevicePath);
    EXPECT_EQ(log[0].body, "client_id=00000000-app&scope=XboxLive.signin+offline_access");
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(log[0].header("User-Agent"), "quillstone/5.0.6");
    EXPECT_EQ(log[0].header("Accept"), "*/*");
}

TEST_F(IdentityTest, DeviceCodeWithMarketSendsAThirdPair) {
    answer(kDevicePath, 200, kDeviceReply);
    Auth auth("app");
    // The market is set on the object after construction and goes out as the last pair; without
    // it, the body has only two.
    auth.mkt = "de-DE";
    ASSERT_TRUE(device_code(auth));
    EXPECT_EQ(requests().at(0).body, "client_id=app&scope=XboxLive.signin+offline_access&mkt=de-DE");
}

TEST_F(IdentityTest, EmptyApplicationIdFailsBeforeAnyRequest) {
    // A good answer is ready, so the failure cannot come from the server. The empty log then
    // proves that the empty id was refused before anything was sent.
    answer(kDevicePath, 200, kDeviceReply);
    auto flow = device_code(Auth(""));
    ASSERT_FALSE(flow);
    EXPECT_TRUE(flow.error().is<AuthError::Unknown>());
    EXPECT_TRUE(requests().empty());
}

TEST_F(IdentityTest, DeviceCodeFailures) {
    // The status is judged before the body, so even a well-formed error object with a 400 gives
    // InvalidStatus. With a 200 the body must decode completely: the interval may not be negative
    // or fractional, nor reach 4294967296, which is one more than 32 bits can hold. A missing
    // member, a blank body or a second value after the first fails as well.
    struct Case {
        int status;
        std::string body;
        std::string want;
    } cases[] = {
        // An error reply of the device code endpoint is not decoded.
        {400, R"({"error":"invalid_client","error_description":"d","trace_id":"t","correlation_id":"c"})",
         "InvalidStatus 400"},
        {500, "oops", "InvalidStatus 500"},
        {200, R"({"device_code":"D","user_code":"U","verification_uri":"V","expires_in":9,"interval":-1,"message":"M"})",
         "Internal http"},
        {200, R"({"device_code":"D","user_code":"U","verification_uri":"V","expires_in":9,"interval":1.5,"message":"M"})",
         "Internal http"},
        {200,
         R"({"device_code":"D","user_code":"U","verification_uri":"V","expires_in":9,"interval":4294967296,"message":"M"})",
         "Internal http"},
        {200, R"({"device_code":"D","user_code":"U","verification_uri":"V","expires_in":9,"interval":1})",
         "Internal http"},
        {200, "", "Internal http"},
        {200, " \n\t", "Internal http"},
        {200, std::string(kDeviceReply) + " {}", "Internal http"},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset server and sets its own answer, so that none depends on
        // the one before it.
        server_->reset();
        answer(kDevicePath, c.status, c.body);
        auto flow = device_code(Auth("app"));
        ASSERT_FALSE(flow) << c.body;
        EXPECT_EQ(describe(flow.error()), c.want) << c.body;
    }
}

TEST_F(IdentityTest, DecodeErrorCarriesTheUrlAndTheJsonCause) {
    // Valid JSON of the wrong shape: an array is accepted in place of the object, but this one has
    // a single element where six are needed. The error is therefore about the structure and not
    // the syntax.
    answer(kDevicePath, 200, R"(["D"])");
    auto flow = device_code(Auth("app"));
    ASSERT_FALSE(flow);
    const auto* internal = flow.error().get_if<AuthError::Internal>();
    // Ends the test on a null pointer, since the lines below read through it; the check of cause()
    // serves the same purpose.
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->error.kind(), ErrorKind::http);
    EXPECT_EQ(internal->error.http_url(), server_->url(kDevicePath));
    // The errors are nested: the outer one is of the http kind and names the URL, and the JSON
    // error that explains it hangs below as its cause.
    ASSERT_NE(internal->error.cause(), nullptr);
    EXPECT_EQ(internal->error.cause()->kind(), ErrorKind::json);
    EXPECT_NE(internal->error.cause()->text().find("struct MsDeviceAuthSuccess with 6 elements"), std::string::npos)
        << internal->error.cause()->text();
}

TEST_F(IdentityTest, DeviceCodeTransportFailureIsInternal) {
    ::setenv("QLS_MSA_LOGIN_URL", "http://127.0.0.1:1", 1);
    // The address now in the environment is one where no server is expected to listen, so the
    // connection itself fails. The fixture's address is put back before the checks, because a
    // failed ASSERT would return without restoring it.
    auto flow = device_code(Auth("app"));
    ::setenv("QLS_MSA_LOGIN_URL", server_->url().c_str(), 1);
    ASSERT_FALSE(flow);
    EXPECT_EQ(describe(flow.error()), "Internal http");
}

TEST_F(IdentityTest, TokenRequestSendsTheFormOfTheRequest) {
    answer(kTokenPath, 200,
           R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":3600,"access_token":"AT","refresh_token":"RT"})");
    // The request asks for two scopes while the reply grants only XboxLive.signin, which is the
    // accepted answer.
    auto reply = token(TokenRequest{TokenRequest::Refresh{"app", "old", "XboxLive.signin offline_access", std::nullopt}});
    ASSERT_TRUE(reply) << describe(reply.error());
    // std::get throws if the reply holds the error alternative, so a decoded error cannot be
    // mistaken for success here.
    const auto& success = std::get<MsTokenSuccess>(*reply);
    EXPECT_EQ(success.access_token, "AT");
    EXPECT_EQ(success.refresh_token, "RT");
    // The reply has no id_token, which is optional and stays empty.
    EXPECT_FALSE(success.id_token);
    auto log = requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, kTokenPath);
    EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(log[0].body, "grant_type=refresh_token&client_id=app&scope=XboxLive.signin+offline_access&refresh_token=old");
}

TEST_F(IdentityTest, TokenReplies) {
    // A 200 is decoded as tokens, a 400 as an error object, and other statuses fail without a look
    // at the body. Token type and scope must match exactly: "bearer" in lower case is refused, and
    // so is a scope with offline_access added. The type is checked first, so the reply with both
    // wrong reports only MAC. A null id_token and unknown members are accepted, but a repeated or
    // missing required member is not.
    struct Case {
        int status;
        std::string_view body;
        std::string want;  // "ok", "error <code>" or the failure
    } cases[] = {
        {200, R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"A","refresh_token":"R"})",
         "ok"},
        {200,
         R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"A","id_token":null,"extra":[1],"refresh_token":"R"})",
         "ok"},
        {200, R"(["Bearer","XboxLive.signin",1,"A","I","R"])", "ok"},
        {200, R"({"token_type":"bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"A","refresh_token":"R"})",
         "Unknown Unexpected token type: bearer"},
        {200,
         R"({"token_type":"Bearer","scope":"XboxLive.signin offline_access","expires_in":1,"access_token":"A","refresh_token":"R"})",
         "Unknown Unexpected scope: XboxLive.signin offline_access"},
        {200, R"({"token_type":"MAC","scope":"other","expires_in":1,"access_token":"A","refresh_token":"R"})",
         "Unknown Unexpected token type: MAC"},
        {200, R"({"token_type":"Bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"A"})", "Internal http"},
        {200, R"({"token_type":"Bearer","token_type":"Bearer","scope":"XboxLive.signin","expires_in":1,"access_token":"A","refresh_token":"R"})",
         "Internal http"},
        {400, R"({"error":"authorization_pending","error_description":"wait","trace_id":"t","correlation_id":"c"})",
         "error authorization_pending"},
        {400, R"({"error":"x","error_description":"d","trace_id":"t","correlation_id":"c","error_uri":"u"})", "error x"},
        {400, R"({"error":"x","error_description":"d","correlation_id":"c"})", "Internal http"},
        {401, "{}", "InvalidStatus 401"},
        {403, "{}", "InvalidStatus 403"},
        {429, "{}", "InvalidStatus 429"},
        {500, "{}", "InvalidStatus 500"},
    };
    for (const Case& c : cases) {
        server_->reset();
        auto reply = token_answered(c.status, c.body);
        std::string got;
        // Sorts the outcome three ways. An error object from the server, such as
        // authorization_pending, arrives as a value and not as a failure, so a caller has to look
        // inside the reply before using any tokens.
        if (!reply) got = describe(reply.error());
        else if (auto* e = std::get_if<MsAuthError>(&*reply)) got = "error " + e->error;
        else got = "ok";
        EXPECT_EQ(got, c.want) << c.status << " " << c.body;
    }
}

}  // namespace
}  // namespace qls::msa

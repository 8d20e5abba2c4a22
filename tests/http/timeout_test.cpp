#include "core/endpoints.hpp"
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "http/raw_listener.hpp"
#include "support/server_suite.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace qls::http {
namespace {

using namespace std::chrono_literals;
using qls::test::TestServer;

Client client_with(std::chrono::seconds connect, std::chrono::seconds stall) {
    ClientConfig config = http_client_builder();
    config.connect_timeout = connect;
    config.stall_timeout = stall;
    auto built = config.build();
    if (!built) ADD_FAILURE() << built.error().text();
    return *built;
}

class TimeoutTest : public qls::test::ServerSuite {};

TEST_F(TimeoutTest, AServerSilentBeforeOrInsideItsAnswerTimesOut) {
    server_->put("file.bin", std::string(100000, 'f'));
    const Client client = client_with(30s, 1s);
    // Before the head, after the head, and after the first body bytes.
    for (const char* rule : {R"({"path":"/file.bin","stall":true,"stall_at":"head"})",
                             R"({"path":"/file.bin","cut_after":0,"stall":true})",
                             R"({"path":"/file.bin","cut_after":1000,"stall":true})"}) {
        server_->reset();
        server_->faults(rule);
        auto got = fetch(client, Request::get(server_->url("/file.bin")));
        ASSERT_FALSE(got) << rule;
        EXPECT_EQ(got.error().kind(), ErrorKind::timeout) << rule << ": " << got.error().text();
    }
    server_->reset();
    // A slow answer that keeps sending is no stall.
    auto slow = fetch(client, Request::get(server_->url("/file.bin")));
    ASSERT_TRUE(slow) << slow.error().text();
    EXPECT_EQ(slow->body.size(), 100000u);
}

TEST(ConnectTimeout, ATlsHandshakeThatNeverEndsTimesOut) {
    // The kernel completes the TCP handshake from the backlog; nothing ever answers TLS.
    const testing::RawListener listener;
    auto got = fetch(client_with(1s, 600s), Request::get(listener.url("https", "/x")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ErrorKind::timeout) << got.error().text();
}

TEST(TimeoutSettings, TheBuilderTakesThemFromTheEnvironment) {
    EXPECT_EQ(http_client_builder().connect_timeout, 30s);
    EXPECT_EQ(http_client_builder().stall_timeout, 60s);
    ::setenv("QLS_HTTP_CONNECT_TIMEOUT", "5", 1);
    ::setenv("QLS_HTTP_STALL_TIMEOUT", "2", 1);
    EXPECT_EQ(http_client_builder().connect_timeout, 5s);
    EXPECT_EQ(http_client_builder().stall_timeout, 2s);
    // The program refuses a bad value at start-up; the library keeps its default.
    ::setenv("QLS_HTTP_STALL_TIMEOUT", "abc", 1);
    EXPECT_EQ(http_client_builder().stall_timeout, 60s);
    ::unsetenv("QLS_HTTP_CONNECT_TIMEOUT");
    ::unsetenv("QLS_HTTP_STALL_TIMEOUT");
}

}  // namespace
}  // namespace qls::http

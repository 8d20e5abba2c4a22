#include "core/endpoints.hpp"
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "support/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

class TimeoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override { server_->reset(); }
    static TestServer* server_;
};
TestServer* TimeoutTest::server_ = nullptr;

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
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
    auto got = fetch(client_with(1s, 600s), Request::get(url));
    ::close(listener);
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

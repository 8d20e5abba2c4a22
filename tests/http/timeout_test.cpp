#include "core/endpoints.hpp"
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "http/raw_listener.hpp"
#include "platform/scratch.hpp"
#include "runtime/block_on.hpp"
#include "runtime/sleep.hpp"
#include "support/server_suite.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qls::http {
namespace {

using namespace std::chrono_literals;
using qls::test::TestServer;

using Clock = std::chrono::steady_clock;

Client client_with(std::chrono::seconds connect, std::chrono::seconds stall) {
    ClientConfig config = http_client_builder();
    config.connect_timeout = connect;
    config.stall_timeout = stall;
    return built_or_fail(config.build());
}

class TimeoutTest : public qls::test::ServerSuite {};

TEST_F(TimeoutTest, AServerSilentBeforeOrInsideItsAnswerTimesOut) {
    server_->put("file.bin", std::string(100000, 'f'));
    const Client client = client_with(30s, 1s);
    // A server that answered once is never given up for the run, so every rule below is
    // met by the server itself.
    ASSERT_TRUE(fetch(client, Request::get(server_->url("/file.bin"))));
    // Before the head, after the head, and after the first body bytes.
    for (const char* rule : {R"({"path":"/file.bin","stall":true,"stall_at":"head"})",
                             R"({"path":"/file.bin","cut_after":0,"stall":true})",
                             R"({"path":"/file.bin","cut_after":1000,"stall":true})"}) {
        server_->reset();
        server_->faults(rule);
        const auto start = Clock::now();
        auto got = fetch(client, Request::get(server_->url("/file.bin")));
        ASSERT_FALSE(got) << rule;
        EXPECT_EQ(got.error().kind(), ErrorKind::timeout) << rule << ": " << got.error().text();
        // The given stall time-out, well before the default one of 60 s.
        EXPECT_LT(Clock::now() - start, 30s) << rule;
    }
    server_->reset();
    // A slow answer that keeps sending is no stall.
    auto slow = fetch(client, Request::get(server_->url("/file.bin")));
    ASSERT_TRUE(slow) << slow.error().text();
    EXPECT_EQ(slow->body.size(), 100000u);

    // Nor is a reader that falls behind (a slow disk): the transfer waits paused for longer
    // than the stall time-out and goes on once the reader is back.
    server_->put("big.bin", std::string(4 * 1024 * 1024, 'b'));
    auto behind = runtime::block_on([](Client c, std::string url) -> runtime::Task<expected<std::size_t, Error>> {
        auto r = co_await c.get(std::move(url));
        if (!r) co_return unexpected(r.error());
        std::size_t n = 0;
        for (;;) {
            auto chunk = co_await r->next_chunk();
            if (!chunk) co_return unexpected(chunk.error());
            if (!*chunk) co_return n;
            if (n == 0) co_await runtime::sleep_for(2500ms);
            n += (*chunk)->size();
        }
    }(client, server_->url("/big.bin")));
    ASSERT_TRUE(behind) << behind.error().text();
    EXPECT_EQ(*behind, 4u * 1024 * 1024);
}

TEST(ConnectTimeout, ATlsHandshakeThatNeverEndsTimesOut) {
    // The kernel completes the TCP handshake from the backlog; nothing ever answers TLS.
    const testing::RawListener listener;
    const auto start = Clock::now();
    auto got = fetch(client_with(1s, 600s), Request::get(listener.url("https", "/x")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ErrorKind::timeout) << got.error().text();
    // The given connect time-out, well before the default one of 30 s (libcurl's own is 300 s).
    EXPECT_LT(Clock::now() - start, 15s);
}

TEST(ConnectTimeout, OnlyTheConnectTimeOutBoundsConnecting) {
    testing::RawListener full(0);
    full.fill_backlog();
    const testing::RawListener silent;  // TCP is accepted by the kernel, TLS never answered
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"a port that never accepts", full.url("http", "/x")},
        {"a TLS port that never answers", silent.url("https", "/x")},
    };
    const Client client = client_with(10s, 2s);
    for (const auto& [what, url] : targets) {
        SCOPED_TRACE(what);
        const auto start = Clock::now();
        auto got = fetch(client, Request::get(url));
        const auto took = Clock::now() - start;
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind(), ErrorKind::timeout) << got.error().text();
        EXPECT_NE(got.error().text().find("connect time-out of 10 s"), std::string::npos) << got.error().text();
        // The stall time-out (2 s) does not run while connecting.
        EXPECT_GE(took, 9s);
        EXPECT_LT(took, 15s);
    }
}

// The stall clock starts once connected: a port that accepts only after longer than the stall
// time-out, then answers at once, is no stall.
TEST(ConnectTimeout, AConnectionSlowerThanTheStallTimeOutThenAnsweredIsFetched) {
    testing::RawListener slow(0);
    slow.fill_backlog();
    // The kernel holds the client's handshake while the one queued connection waits; taking
    // that one after 3 s lets the client's through.
    std::thread server([&slow] {
        std::this_thread::sleep_for(3s);
        ::close(::accept(slow.fd(), nullptr, nullptr));
        pollfd waiting{slow.fd(), POLLIN, 0};
        if (::poll(&waiting, 1, 20000) != 1) return;  // the client gave up: its failure shows
        const int c = ::accept(slow.fd(), nullptr, nullptr);
        std::string request;
        char buf[4096];
        ssize_t n = 0;
        while (request.find("\r\n\r\n") == std::string::npos && (n = ::read(c, buf, sizeof buf)) > 0)
            request.append(buf, static_cast<std::size_t>(n));
        const std::string_view answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
    });
    const auto start = Clock::now();
    auto got = fetch(client_with(10s, 2s), Request::get(slow.url("http", "/x")));
    const auto took = Clock::now() - start;
    server.join();
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, "ok");
    EXPECT_GE(took, 3s) << "connected before the stall time-out: nothing shown";
}

TEST(TimeoutSettings, TheBuilderTakesThemFromTheEnvironment) {
    using platform::test::ScopedEnv;
    {
        const ScopedEnv connect("QLS_HTTP_CONNECT_TIMEOUT", std::nullopt);
        const ScopedEnv stall("QLS_HTTP_STALL_TIMEOUT", std::nullopt);
        EXPECT_EQ(http_client_builder().connect_timeout, 30s);
        EXPECT_EQ(http_client_builder().stall_timeout, 60s);
    }
    const ScopedEnv connect("QLS_HTTP_CONNECT_TIMEOUT", "5");
    {
        const ScopedEnv stall("QLS_HTTP_STALL_TIMEOUT", "2");
        EXPECT_EQ(http_client_builder().connect_timeout, 5s);
        EXPECT_EQ(http_client_builder().stall_timeout, 2s);
    }
    // The program refuses a bad value at start-up; the library keeps its default.
    const ScopedEnv stall("QLS_HTTP_STALL_TIMEOUT", "abc");
    EXPECT_EQ(http_client_builder().stall_timeout, 60s);
}

}  // namespace
}  // namespace qls::http

// A server that gave no answer is not waited for again in the same run: its later requests
// fail at once the same way. A server that answered, even with an error status, never is.
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "http/raw_listener.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qls::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qls::test::TestServer;

const std::string kEarlier = "the server did not answer earlier in this run";

Client quick_client() {
    ClientConfig config = http_client_builder();
    config.connect_timeout = 5s;
    config.stall_timeout = 1s;
    return built_or_fail(config.build());
}

int requests_seen(const TestServer& server) { return std::stoi(TestServer::field(server.stats(), "requests")); }

TEST(SilentServer, OnlyAServerThatNeverAnsweredIsGivenUpForTheRun) {
    struct Case {
        std::string name;
        bool answered_before;         // one request answered before the fault
        std::string fault;            // for the next request only
        bool first_fails;             // the faulty request times out
        bool given_up;                // later requests fail at once without reaching the server
    };
    // Each case has a server of its own on 127.0.0.1: one given up in an earlier case, on
    // another port, is another server.
    const std::vector<Case> cases = {
        {"silent before its answer", false, R"({"stall":true,"stall_at":"head","times":1})", true, true},
        {"an error status", false, R"({"status":500,"times":1})", false, false},
        {"silent inside its body", false, R"({"cut_after":0,"stall":true,"times":1})", true, false},
        {"answered, then silent", true, R"({"stall":true,"stall_at":"head","times":1})", true, false},
    };
    const Client client = quick_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.put("a.txt", "first");
        server.put("b.txt", "second");
        if (c.answered_before) {
            ASSERT_TRUE(fetch(client, Request::get(server.url("/b.txt"))));
        }
        server.faults(c.fault);
        auto first = fetch(client, Request::get(server.url("/a.txt")));
        if (c.first_fails) {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error().kind(), ErrorKind::timeout) << first.error().text();
        } else {
            ASSERT_TRUE(first) << first.error().text();
            EXPECT_EQ(first->status, 500);
        }
        server.reset();
        const auto start = Clock::now();
        auto later = fetch(client, Request::get(server.url("/b.txt")));
        if (!c.given_up) {
            ASSERT_TRUE(later) << later.error().text();
            EXPECT_EQ(later->body, "second");
            continue;
        }
        ASSERT_FALSE(later);
        EXPECT_EQ(later.error().kind(), ErrorKind::timeout);
        EXPECT_EQ(later.error().text(), "operation timed out: " + kEarlier);
        EXPECT_EQ(later.error().url(), server.url("/b.txt"));
        EXPECT_LT(Clock::now() - start, 500ms);
        EXPECT_EQ(requests_seen(server), 0);
    }
}

TEST(SilentServer, ANameThatDoesNotResolveOrARefusedPortIsGivenUp) {
    std::optional<testing::RawListener> closing(std::in_place);
    const std::string refused = closing->url("http", "");
    closing.reset();  // nothing listens there any more
    const Client client = quick_client();
    for (const std::string& base : {refused, std::string("http://no-such-host.invalid")}) {
        SCOPED_TRACE(base);
        auto first = fetch(client, Request::get(base + "/a"));
        ASSERT_FALSE(first);
        // A resolver that cannot be reached makes the name's failure a time-out.
        const ErrorKind kind = first.error().kind();
        ASSERT_TRUE(kind == ErrorKind::connect || kind == ErrorKind::timeout) << first.error().text();
        EXPECT_EQ(first.error().text().find(kEarlier), std::string::npos);
        // Another path, and the host written in capitals: the same server.
        std::string shouted = base;
        for (std::size_t i = 7; i < shouted.size(); ++i) shouted[i] = static_cast<char>(std::toupper(shouted[i]));
        auto later = fetch(client, Request::get(shouted + "/b"));
        ASSERT_FALSE(later);
        EXPECT_EQ(later.error().kind(), kind);
        EXPECT_EQ(later.error().text(),
                  (kind == ErrorKind::connect ? "connection failed: " : "operation timed out: ") + kEarlier);
    }
}

}  // namespace
}  // namespace qls::http

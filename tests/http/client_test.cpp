/*
 * Runs the HTTP client against a local test server and checks both ends of the exchange. Most
 * tests put files or fault rules on the server, run a request to its end with fetch or block_on,
 * look at the answer or error, and then read the server's log for what was really sent. Those log
 * counts rely on the fixture clearing the log before each test. Most requests go through the
 * shared client; the proxy and certificate tests build their own, because their settings come from
 * environment variables. Where a second thread takes part, it is joined before any assertion that
 * could leave the test.
 */
#include "http/client.hpp"
#include "runtime/block_on.hpp"
#include "runtime/sleep.hpp"
#include "runtime/task_set.hpp"
#include "http/fetch_helper.hpp"
#include "http/raw_listener.hpp"
#include "platform/scratch.hpp"
#include "support/server_suite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace qls::http {
namespace {

using qls::test::TestServer;

class ClientTest : public qls::test::ServerSuite {
protected:
    void SetUp() override {
        // The base part has to run first, since the next line already uses the server.
        ServerSuite::SetUp();
        server_->control("/_ctl/log/clear");
    }
};

TEST_F(ClientTest, SendsUserAgentAndAcceptAndReadsTheBody) {
    server_->put("hello.txt", "hello world");
    auto got = fetch(shared(), Request::get(server_->url("/hello.txt")));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello world");
    auto lines = server_->log_lines();
    // Stops the test before the indexing below, which would be out of range on an empty log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TestServer::field(lines[0], "User-Agent"), "quillstone/5.0.6");
    EXPECT_EQ(TestServer::field(lines[0], "Accept"), "*/*");
}

TEST_F(ClientTest, FollowsARedirectChainToTheFinalAnswer) {
    server_->put("final.txt", "arrived");
    server_->faults(R"({"path":"/start","redirect":{"chain":3,"to":"/final.txt","status":302}})");
    auto got = fetch(shared(), Request::get(server_->url("/start")));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "arrived");
    // The answer carries the address it finally came from, not the one that was asked for.
    EXPECT_EQ(got->url, server_->url("/final.txt"));
    EXPECT_EQ(server_->log_lines().size(), 4u);  // three 302 answers, then the file
}

TEST_F(ClientTest, RefusesSchemesOtherThanHttpAndHttps) {
    // A redirect to another scheme is refused and never followed.
    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        // Drops the rule of the previous target, so that "/jump" has one redirect in each round.
        server_->reset();
        server_->faults(std::string(R"({"path":"/jump","redirect":{"to":")") + target + "\"}}");
        auto got = fetch(shared(), Request::get(server_->url("/jump")));
        ASSERT_FALSE(got) << target;
        // The kind tells where the refusal happened: a bad redirect target is a redirect error,
        // while a bad scheme in the request itself is a builder error, as checked below.
        EXPECT_EQ(got.error().kind(), ErrorKind::redirect) << got.error().text();
    }
    // So is a request for one.
    auto direct = fetch(shared(), Request::get("file:///etc/passwd"));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind(), ErrorKind::builder);
}

TEST_F(ClientTest, PassesStatusesAndValidatorsThrough) {
    server_->put("doc.json", "{}");
    server_->faults(R"({"path":"/missing.json","status":404})");
    auto missing = fetch(shared(), Request::get(server_->url("/missing.json")));
    // An error status is not a failed request: the fetch succeeds and hands over the 404. Turning
    // it into an error is a separate step, done by status_error below.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    const AnyError boxed = status_error(missing->status, missing->url);
    EXPECT_EQ(boxed.kind(), qls::ErrorKind::http);
    EXPECT_EQ(boxed.http_status(), 404);
    EXPECT_EQ(boxed.text(), "HTTP status 404 for " + server_->url("/missing.json"));

    // Two requests in one coroutine: the first gets the entity tag, the second sends it back as
    // If-None-Match. The file has not changed in between, so the server answers 304 and no longer
    // 200. The client must pass that on as a plain status.
    auto op = [](Client c, std::string url) -> runtime::Task<expected<std::uint16_t, Error>> {
        auto first = co_await c.get(url);
        if (!first) co_return unexpected(first.error());
        std::string etag(first->header("etag").value_or(""));
        auto again = co_await c.send(Request::get(url).header("If-None-Match", etag));
        if (!again) co_return unexpected(again.error());
        co_return again->status();
    };
    auto status = runtime::block_on(op(shared(), server_->url("/doc.json")));
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_EQ(*status, 304);
}

// The kind follows how far the exchange got: no connection gives connect, a connection closed
// without an answer gives request, and an answer that breaks off gives body.
TEST_F(ClientTest, ClassifiesFailures) {
    // Nothing listens on port 1 of the loopback.
    auto refused = fetch(shared(), Request::get("http://127.0.0.1:1/x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::connect);
    EXPECT_EQ(refused.error().to_any().kind(), qls::ErrorKind::http);
    // The conversion to the general error must keep the address of the request.
    EXPECT_EQ(refused.error().to_any().http_url(), "http://127.0.0.1:1/x");

    server_->put("cut.bin", std::string(100000, 'x'));
    // Sends 1000 of the 100000 bytes, so the status arrives and the failure shows while the body
    // is being read.
    server_->faults(R"({"path":"/cut.bin","cut_after":1000})");
    auto cut = fetch(shared(), Request::get(server_->url("/cut.bin")));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind(), ErrorKind::body) << cut.error().text();

    server_->faults(R"({"path":"/closed","close":true})");
    auto closed = fetch(shared(), Request::get(server_->url("/closed")));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind(), ErrorKind::request) << closed.error().text();
}

TEST_F(ClientTest, SendsPostBodiesAndHeaders) {
    server_->put("token", R"({"ok":1})");
    Request r;
    r.method = "POST";
    r.url = server_->url("/token");
    r.body = "grant_type=x&code=y";
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    auto got = fetch(shared(), std::move(r));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, R"({"ok":1})");
    auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TestServer::field(lines[0], "method"), "POST");
    EXPECT_EQ(TestServer::field(lines[0], "body"), "grant_type=x&code=y");
    EXPECT_EQ(TestServer::field(lines[0], "Content-Type"), "application/x-www-form-urlencoded");
    // No Expect header may go out, so the client does not hold the body back to wait for an
    // interim answer.
    EXPECT_EQ(TestServer::field(lines[0], "Expect"), "");
}

// The world server's log keeps one value per header name, so this one reads the raw head.
TEST(ClientHeaders, ARequestHeaderReplacesTheDefaultOfThatName) {
    const testing::RawListener listener(1);
    const Client client = shared();  // before the thread, which a failure here would leave running
    std::string head;
    // Plays a server for a single connection. It reads up to the blank line that ends the head,
    // then sends a complete empty reply and closes.
    std::thread answer([&] {
        int c = ::accept(listener.fd(), nullptr, nullptr);
        char buf[4096];
        ssize_t n;
        // Searches everything received so far, not just the last piece, because the end marker can
        // be split over two reads. A read of zero or less ends the loop too, so a client that
        // hangs up does not block the thread.
        while (head.find("\r\n\r\n") == std::string::npos && (n = ::read(c, buf, sizeof buf)) > 0)
            head.append(buf, static_cast<size_t>(n));
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(c, reply.data(), reply.size());
        ::close(c);
    });
    auto got = fetch(client, Request::get(listener.url("http", "/x")).header("accept", "application/json"));
    // The join has to come first. It makes the thread's writes to the head visible here, and a
    // failed assertion that returned with the thread still joinable would terminate the program.
    answer.join();
    ASSERT_TRUE(got) << got.error().text();
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Equal first and last positions mean there is no second header of that name. Both would also
    // be equal if there were none, which the next check rules out. The lowered copy is needed
    // because header names ignore case.
    EXPECT_EQ(lower.find("\r\naccept:"), lower.rfind("\r\naccept:")) << head;
    EXPECT_NE(head.find("\r\naccept: application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: quillstone/5.0.6\r\n"), std::string::npos) << head;
}

TEST_F(ClientTest, ReusesConnectionsAcrossBlockingCalls) {
    server_->put("a", "1");
    Client c = shared();
    ASSERT_TRUE(fetch(c, Request::get(server_->url("/a"))));
    ASSERT_TRUE(fetch(c, Request::get(server_->url("/a"))));
    auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), 2u);
    // The two fetches are separate blocking calls, so an equal connection id shows that the
    // connection outlived the first of them.
    EXPECT_EQ(TestServer::field(lines[0], "conn"), TestServer::field(lines[1], "conn"));
    EXPECT_TRUE(shared().same_as(c));
}

// Forty small requests hang at the gate while one big body is read slowly to its end. The result
// is one string of byte counts, "8388615:110", so a single comparison covers all the bodies.
TEST_F(ClientTest, StreamsALargeBodyToASlowReaderAndRunsTransfersTogether) {
    const std::string big(8 * 1024 * 1024 + 7, 'b');
    server_->put("big.bin", big);
    for (int i = 0; i < 40; ++i) server_->put("small/" + std::to_string(i), std::to_string(i));
    // Every small answer waits at the gate: all 40 requests must be in flight at once.
    server_->faults(R"({"pattern":"/small/*","gate":true})");
    const std::string stats_url = server_->url("/_ctl/stats");

    // Written by the coroutine and read by the opener thread, so it has to be atomic.
    std::atomic<bool> big_done{false};
    auto op = [](Client c, std::string base,
                 std::atomic<bool>* big_done) -> runtime::Task<expected<std::string, Error>> {
        runtime::TaskSet<expected<std::string, Error>> set;
        for (int i = 0; i < 40; ++i) {
            // Captures nothing and takes its values as parameters, which are copied into the
            // coroutine. The lambda object is a temporary that is gone after this statement, so a
            // capture would dangle once the task resumed.
            set.spawn([](Client c, std::string url) -> runtime::Task<expected<std::string, Error>> {
                auto r = co_await c.get(url);
                if (!r) co_return unexpected(r.error());
                co_return co_await read_body(std::move(*r));
            }(c, base + "/small/" + std::to_string(i)));
        }
        // Meanwhile read the big body chunk by chunk, counting the bytes.
        auto big = co_await c.get(base + "/big.bin");
        if (!big) co_return unexpected(big.error());
        std::size_t total = 0, largest = 0;
        for (;;) {
            // There are three outcomes: an error, an empty optional at the end of the body, or a
            // chunk of bytes.
            auto chunk = co_await big->next_chunk();
            if (!chunk) co_return unexpected(chunk.error());
            if (!*chunk) break;
            total += (*chunk)->size();
            largest = std::max(largest, (*chunk)->size());
            co_await runtime::sleep_for(std::chrono::milliseconds(2));  // a slow disk
        }
        *big_done = true;
        // A slow reader pauses the transfer instead of buffering the whole body.
        if (largest > 512 * 1024) co_return unexpected(Error(ErrorKind::body, "buffered too much"));
        // The answers may finish in any order, so their total length is compared and not their
        // text. Ten one-digit and thirty two-digit answers, each with a comma, make 10*2 + 30*3 =
        // 110.
        std::string seen;
        while (!set.empty()) {
            auto one = co_await set.next();
            if (!one) co_return unexpected(one.error());
            seen += *one + ",";
        }
        co_return std::to_string(total) + ":" + std::to_string(seen.size());
    };
    const Client client = shared();  // before the thread, which a failure here would leave running
    // The gate opens from another thread once 40 requests wait at it.
    bool all_waited = false;
    // Waits up to 10 seconds (400 times 25 ms) for all 40 requests to reach the gate, then up to
    // 20 seconds for the big body. It opens the gate even when a wait runs out, so the small
    // requests cannot hang at it for good.
    std::thread opener([&] {
        for (int i = 0; i < 400 && !all_waited; ++i) {
            all_waited = server_->stats().find("\"gate_waiting\": 40") != std::string::npos;
            if (!all_waited) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        for (int i = 0; i < 4000 && !big_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server_->release_gate();
    });
    auto got = runtime::block_on(op(client, server_->url(), &big_done));
    opener.join();
    ASSERT_TRUE(got) << got.error().text();
    std::size_t digits = 0;
    for (int i = 0; i < 40; ++i) digits += std::to_string(i).size() + 1;
    EXPECT_EQ(*got, std::to_string(big.size()) + ":" + std::to_string(digits));
    // A plain bool is enough: the opener thread alone uses it until the join above.
    EXPECT_TRUE(all_waited);
    // The big body was read to its end while the 40 others were held at the gate.
    auto lines = server_->log_lines();
    // Forty small requests and the big one. The opener's polling for statistics adds no lines.
    ASSERT_EQ(lines.size(), 41u);
    const auto ended = [](const std::string& line) { return std::stod(TestServer::field(line, "end")); };
    const auto big_line = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return TestServer::field(line, "path") == "/big.bin";
    });
    ASSERT_NE(big_line, lines.end());
    for (const std::string& line : lines) {
        // Compares addresses to skip the big body's own line, so the loop has to go over
        // references to the elements and not copies.
        if (&line != &*big_line) {
            EXPECT_LT(ended(*big_line), ended(line)) << TestServer::field(line, "path");
        }
    }
}

TEST_F(ClientTest, UsesTheProxyFromTheEnvironment) {
    server_->put("proxied.txt", "via proxy");
    // The test server answers absolute-form requests from its root, like a proxy would.
    const platform::test::ScopedEnv proxy("http_proxy", server_->url());
    // Builds a new client while the variable is set, as the shared one may have been made before
    // it.
    auto c = http_client_builder().build();
    ASSERT_TRUE(c);
    // Names under .invalid never resolve, so an answer can come through the proxy and no other
    // way.
    auto got = fetch(*c, Request::get("http://world.invalid/proxied.txt"));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->body, "via proxy");
    auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TestServer::field(lines[0], "path"), "http://world.invalid/proxied.txt");
}

TEST_F(ClientTest, ATransferEndsWithTheBlockingCallThatStartedIt) {
    const std::string big(4 * 1024 * 1024, 'z');
    server_->put("big.bin", big);
    // The call returns with the status and headers while most of the 4 MiB is still to come, and
    // the transfer loses its runtime at that point.
    auto head = runtime::block_on(shared().get(server_->url("/big.bin")));
    ASSERT_TRUE(head) << head.error().text();
    EXPECT_EQ(head->status(), 200);
    // The next call cannot continue it: it yields what was buffered, then fails.
    auto rest = runtime::block_on([](Response r) -> runtime::Task<expected<std::size_t, Error>> {
        std::size_t n = 0;
        for (;;) {
            auto chunk = co_await r.next_chunk();
            if (!chunk) co_return unexpected(chunk.error());
            // A clean end of the body would return a count and fail the test: a body that was cut
            // short must not look complete.
            if (!*chunk) co_return n;
            n += (*chunk)->size();
        }
    }(std::move(*head)));
    ASSERT_FALSE(rest);
    EXPECT_EQ(rest.error().text(), "the transfer was cancelled: its runtime ended");
}

TEST(ClientTls, RefusesASelfSignedCertificateAsAConnectionFailure) {
    TestServer tls(TestServer::Options{.tls = true});
    tls.put("secret.txt", "s");
    auto got = fetch(shared(), Request::get(tls.url("/secret.txt")));
    ASSERT_FALSE(got);
    // A rejected certificate counts as a failure to connect, because no request has been sent yet.
    EXPECT_EQ(got.error().kind(), ErrorKind::connect) << got.error().text();

    // Trusting that certificate through the OpenSSL variable lets a new client in.
    auto trusting = [&] {
        // The variable is set just while the client is built and is put back when the lambda
        // returns. The fetch below still succeeds, so the client keeps the trust it was built
        // with.
        const platform::test::ScopedEnv cert("SSL_CERT_FILE", tls.cert_path().string());
        return http_client_builder().build();
    }();
    ASSERT_TRUE(trusting) << trusting.error().text();
    auto ok = fetch(*trusting, Request::get(tls.url("/secret.txt")));
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(ok->body, "s");
}

}  // namespace
}  // namespace qls::http

/*
 * Checks how the client treats replies that are malformed or too long. Garbage in place of an HTTP
 * head must surface as a request failure; a body over the limit of read_body() must end as a body
 * failure and not as a shortened result.
 */
#include "http/client.hpp"
#include "http/fetch_helper.hpp"
#include "support/server_suite.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qls::http {
namespace {

using qls::test::TestServer;

class ReplyShapeTest : public qls::test::ServerSuite {};

TEST_F(ReplyShapeTest, AReplyThatIsNotHttpIsARequestFailure) {
    // What a TLS port, an SSH port or a broken server send to a plain HTTP request.
    for (const char* raw : {"SSH-2.0-OpenSSH_9.2\\r\\n", "\\u0015\\u0003\\u0001\\u0000\\u0002\\u0002\\n",
                            "HTTP/1.1 abc\\r\\n\\r\\n", "garbage"}) {
        server_->reset();
        // The doubled backslashes leave JSON escapes in the rule: \\r\\n in C++ is \r\n in the
        // JSON text, which stands for the two control bytes.
        server_->faults(std::string(R"({"path":"/odd","raw":")") + raw + "\"}");
        auto got = fetch(shared(), Request::get(server_->url("/odd")));
        ASSERT_FALSE(got) << raw;
        EXPECT_EQ(got.error().kind(), ErrorKind::request) << raw << ": " << got.error().text();
    }
}

TEST_F(ReplyShapeTest, AWholeBodyReadStopsAtItsLimit) {
    server_->put("doc.json", std::string(1000, ' '));
    server_->faults(R"({"path":"/endless","endless":true})");
    const Client client = shared();  // outside the coroutine, where a failure ends the test
    auto read_with = [&client](std::string url, std::size_t limit) {
        auto op = [](Client c, std::string url, std::size_t limit) -> runtime::Task<expected<std::string, Error>> {
            auto response = co_await c.get(std::move(url));
            if (!response) co_return unexpected(response.error());
            co_return co_await read_body(std::move(*response), limit);
        };
        return runtime::block_on(op(client, std::move(url), limit));
    };
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
    auto at_limit = read_with(server_->url("/doc.json"), 1000);
    ASSERT_TRUE(at_limit) << at_limit.error().text();
    EXPECT_EQ(at_limit->size(), 1000u);
    auto past = read_with(server_->url("/doc.json"), 999);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind(), ErrorKind::body);
    // The default limit ends an endless body too.
    auto endless = fetch(shared(), Request::get(server_->url("/endless")));
    // fetch() gives read_body() no limit, so the default of 32 MiB (33554432 bytes) applies and
    // stops a read that has no end of its own.
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().kind(), ErrorKind::body);
    EXPECT_EQ(endless.error().text(), "error reading response body: larger than the 32 MiB a reply may have");
}

}  // namespace
}  // namespace qls::http

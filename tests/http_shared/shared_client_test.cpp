// In its own test program run: the shared client must not have been built before.
#include "http/client.hpp"
#include "platform/scratch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qls::http {
namespace {

TEST(SharedClient, AFailedBuildIsReturnedAndTriedAgainOnTheNextCall) {
    using platform::test::ScopedEnv;
    // Neither OpenSSL variable in the end, so the retry takes the system's certificate store.
    const ScopedEnv no_dir("SSL_CERT_DIR", std::nullopt);
    const ScopedEnv no_file("SSL_CERT_FILE", std::nullopt);
    {
        const ScopedEnv missing("SSL_CERT_FILE", "/nonexistent/qls-test/ca.pem");
        auto first = shared_http_client();
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().kind(), ErrorKind::builder);
        EXPECT_EQ(first.error().text(), "certificate store not found: /nonexistent/qls-test/ca.pem");
        auto still = shared_http_client();
        EXPECT_FALSE(still);
    }

    auto built = shared_http_client();
    ASSERT_TRUE(built) << built.error().text();
    auto again = shared_http_client();
    ASSERT_TRUE(again);
    EXPECT_TRUE(built->same_as(*again));
}

}  // namespace
}  // namespace qls::http

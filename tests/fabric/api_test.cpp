// The meta service's requests against a local server: paths and headers, the encoding of
// the versions put into paths, status and decode failures, and the blocking lists.
#include "fabric/api.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fabric/support.hpp"
#include "platform/scratch.hpp"
#include "runtime/block_on.hpp"

namespace qls::fabric {
namespace {

using qls::test::TestServer;
using namespace qls::fabric::test;

// The unstable entry comes first, so the order check means something: sorting by text would put
// 1.21.4 ahead of 25w02a.
constexpr std::string_view game_list = R"([{"version":"25w02a","stable":false},{"version":"1.21.4","stable":true}])";
constexpr std::string_view loader_entry =
    R"({"separator":".","build":10,"maven":"net.fabricmc:fabric-loader:0.16.10","version":"0.16.10","stable":true})";

// One server serves the whole suite, so what a test sets on it would reach the next one. SetUp
// therefore drops the answers and the request log before each test, and a test sets up every
// answer it needs. Tests that loop over cases reset again within the loop.
class FabricApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override {
        server_->reset();
        server_->control("/_ctl/log/clear");
    }
    // Rules from separate calls add up until the next reset: the first test serves three paths in
    // a row and then reads all three.
    static void serve(std::string_view path, std::string_view body, int status = 200) {
        server_->faults(rule(path, body, status));
    }
    // The base already holds the version part of the path, which is why the paths expected below
    // begin with /v2.
    static Api api() { return Api(server_->url("/v2")); }
    static TestServer* server_;
};
TestServer* FabricApi::server_ = nullptr;

TEST_F(FabricApi, ListsComeFromTheirPathsInTheServicesOrder) {
    serve("/v2/versions/game", game_list);
    serve("/v2/versions/loader", "[" + std::string(loader_entry) + "]");
    // This path wraps each loader in an object beside its intermediary, while the list of all
    // loaders holds the bare entries. Using the same loader text for both lets the two results be
    // compared directly.
    serve("/v2/versions/loader/1.21.4",
          "[{\"loader\":" + std::string(loader_entry) +
              R"(,"intermediary":{"maven":"net.fabricmc:intermediary:1.21.4","version":"1.21.4","stable":true}}])");

    auto games = api().request_game_versions_blocking();
    ASSERT_TRUE(games);
    EXPECT_EQ(*games, (std::vector<Game>{{"25w02a", false}, {"1.21.4", true}}));
    auto all = api().request_loader_versions_blocking();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    auto for_game = api().request_loader_versions_blocking("1.21.4");
    ASSERT_TRUE(for_game);
    EXPECT_EQ(*for_game, *all);  // the loader of each entry, the intermediary dropped

    // Three calls must give exactly three requests, logged in the order the calls were made. The
    // size is asserted first because the loop indexes the lines.
    const auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), 3u);
    const char* want[] = {"/v2/versions/game", "/v2/versions/loader", "/v2/versions/loader/1.21.4"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(TestServer::field(lines[i], "path"), want[i]);
        EXPECT_EQ(TestServer::field(lines[i], "method"), "GET");
        EXPECT_EQ(TestServer::field(lines[i], "Accept"), "application/json");
        EXPECT_EQ(TestServer::field(lines[i], "User-Agent"), "quillstone/5.0.6");
    }
}

// No answer is set up here, so each request ends in a 404. That is enough: the test is about the
// path that reached the server, which it reads from the log.
TEST_F(FabricApi, VersionsInPathsStayOneSegment) {
    struct Case {
        std::string game;
        std::string loader;
        std::string path;  // of the profile request, after /v2/versions/loader/
    };
    // Spaces, slashes, question marks, hashes and percent signs are escaped so that a version can
    // neither split the path nor end it; a plus stays as it is. Versions that are just "." or ".."
    // are escaped too, since they would otherwise be read as steps within the path. The two UTF-8
    // bytes C3 A9 are escaped one by one, as %C3%A9.
    for (const Case& c : {
             Case{"1.14 Pre-Release 5", "0.16.10", "1.14%20Pre-Release%205/0.16.10/profile/json"},
             Case{"1.21.4", "0.16.10+build.1", "1.21.4/0.16.10+build.1/profile/json"},
             Case{"a/b?c#d", "x", "a%2Fb%3Fc%23d/x/profile/json"},
             Case{"..", ".", "%2E%2E/%2E/profile/json"},
             Case{"100%", "\xc3\xa9", "100%25/%C3%A9/profile/json"},
         }) {
        // The log is compared as a whole list, so the request of the case before has to go first.
        server_->control("/_ctl/log/clear");
        auto got = runtime::block_on(api().request_version_metadata(c.game, c.loader));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().http_status(), 404);
        EXPECT_EQ(paths(*server_), std::vector<std::string>{"/v2/versions/loader/" + c.path}) << c.game;
    }
    // Dots are escaped only where the whole segment is "." or "..": three dots are an ordinary
    // name and stay, as do the dots in 1.14.
    EXPECT_EQ(path_segment("1.14 Pre-Release 5"), "1.14%20Pre-Release%205");
    EXPECT_EQ(path_segment("..."), "...");
}

TEST_F(FabricApi, ErrorStatusesFailWithTheirCodeAndUrl) {
    // The blocking lists wrap each failure with the request it belongs to; only the loader
    // list of one game version reads 400 and 404 as "no loader versions".
    struct Case {
        std::string path;
        int status;
        std::string origin;  // empty: an empty list, no failure
    };
    for (const Case& c : {
             Case{"/v2/versions/game", 404, "request all game versions"},
             Case{"/v2/versions/loader", 500, "request all loader versions"},
             Case{"/v2/versions/loader/1.21.4", 404, ""},
             Case{"/v2/versions/loader/1.21.4", 400, ""},
             Case{"/v2/versions/loader/1.21.4", 503, "request loader versions for game 1.21.4"},
         }) {
        server_->reset();
        server_->faults(status_rule(c.path, c.status));
        // The two lists have different element types, so only the size or the error is carried
        // over, and one set of checks below serves both. Either branch overwrites this starting
        // value.
        expected<std::size_t, Error> got = unexpected(Error(GameVersionNotFound{}));
        if (c.path == "/v2/versions/game") {
            auto r = api().request_game_versions_blocking();
            got = r ? expected<std::size_t, Error>(r->size()) : unexpected(std::move(r).error());
        } else {
            // No game version asks for the list of all loaders; a named one asks for that game's
            // own list.
            auto r = api().request_loader_versions_blocking(
                c.path == "/v2/versions/loader" ? std::nullopt : std::optional<std::string_view>("1.21.4"));
            got = r ? expected<std::size_t, Error>(r->size()) : unexpected(std::move(r).error());
        }
        if (c.origin.empty()) {
            ASSERT_TRUE(got) << c.path << " " << c.status;
            EXPECT_EQ(*got, 0u);
            continue;
        }
        ASSERT_FALSE(got) << c.path;
        // The wrapper names the request in words, while the error inside keeps the HTTP kind, the
        // status and the full URL.
        const base::Internal* internal = internal_of(got.error());
        ASSERT_TRUE(internal) << c.path;
        EXPECT_EQ(internal->origin, c.origin);
        EXPECT_EQ(internal->error.kind(), ErrorKind::http);
        EXPECT_EQ(internal->error.http_status(), c.status);
        EXPECT_EQ(internal->error.http_url(), server_->url(c.path));
    }
}

TEST_F(FabricApi, BodiesThatDoNotReadAreDecodeErrorsWithTheirUrl) {
    struct Case {
        std::string path;
        std::string body;
        std::string cause;  // start of the JSON reader's message
    };
    for (const Case& c : {
             Case{"/v2/versions/game", R"([{"version":"1.21.4"}])", "missing field `stable`"},
             Case{"/v2/versions/game", "[] []", "trailing characters"},
             Case{"/v2/versions/loader/1.21.4/0.16.10/profile/json", R"({"id":"x"} x)", "trailing characters"},
             Case{"/v2/versions/loader/1.21.4/0.16.10/profile/json", "[", "EOF while parsing"},
         }) {
        server_->reset();
        serve(c.path, c.body);
        // This starts out as a success, so a body that is read against expectation leaves it
        // untouched and the ASSERT_FALSE below fails.
        expected<void, AnyError> got;
        if (c.path == "/v2/versions/game") {
            auto r = runtime::block_on(api().request_game_versions());
            if (!r) got = unexpected(std::move(r).error());
        } else {
            auto r = runtime::block_on(api().request_version_metadata("1.21.4", "0.16.10"));
            if (!r) got = unexpected(std::move(r).error());
        }
        ASSERT_FALSE(got) << c.body;
        EXPECT_EQ(got.error().kind(), ErrorKind::http);
        // The server answered 200, so the error carries no status. That tells an unreadable body
        // from a refused request, although both are of kind http.
        EXPECT_FALSE(got.error().http_status());
        EXPECT_EQ(got.error().http_url(), server_->url(c.path));
        const AnyError* cause = got.error().cause();
        ASSERT_TRUE(cause);
        EXPECT_EQ(cause->kind(), ErrorKind::json);
        // Only the start of the message is compared, as the reader may add more after it.
        EXPECT_EQ(cause->text().substr(0, c.cause.size()), c.cause) << cause->text();
        EXPECT_FALSE(cause->json_path() && !cause->json_path()->empty());
    }
}

TEST_F(FabricApi, ProfileReadsAsAVersionDocument) {
    serve("/v2/versions/loader/1.21.4/0.16.10/profile/json",
          R"({"id":"fabric-loader-0.16.10-1.21.4","inheritsFrom":"1.21.4","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",
              "libraries":[{"name":"net.fabricmc:fabric-loader:0.16.10","url":"https://maven.fabricmc.net/"}]})");
    auto doc = runtime::block_on(api().request_version_metadata("1.21.4", "0.16.10"));
    ASSERT_TRUE(doc) << doc.error().text();
    // The id is passed on as the service sent it; replacing it with the launcher's own is left to
    // the installer.
    EXPECT_EQ(doc->id, "fabric-loader-0.16.10-1.21.4");
    EXPECT_EQ(doc->inherits_from, "1.21.4");
    ASSERT_EQ(doc->libraries.size(), 1u);
}

TEST_F(FabricApi, ExistenceCheckIsFalseOnlyForAnExactEmptyList) {
    struct Case {
        std::string body;
        bool has;
    };
    // The body is compared as text and not parsed: "[ ]" is an empty list in JSON too, yet it
    // counts as having versions, and so does a body that is no JSON at all.
    for (const Case& c : {Case{"[]", false}, Case{"[ ]", true}, Case{"[]\n", true}, Case{"", true},
                          Case{"not json", true}}) {
        server_->reset();
        serve("/v2/versions/loader/1.21.4", c.body);
        auto got = runtime::block_on(api().request_has_game_loader_versions("1.21.4"));
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, c.has) << "body: " << c.body;
    }
    // With no answer set the server replies 404, which is an error here and not false. The
    // blocking loader list of one game differs: it turns the same status into an empty list.
    server_->reset();
    auto missing = runtime::block_on(api().request_has_game_loader_versions("9.9"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().http_status(), 404);
}

TEST(FabricLoaderKinds, EachKindHasItsServiceAndPrefix) {
    struct Case {
        LoaderKind kind;
        const char* variable;
        std::string base;    // the service's default base
        std::string prefix;
    };
    // Each setting of the variable sits in a block of its own, so the first object is destroyed
    // before the second is made.
    for (const Case& c : {
             Case{LoaderKind::Fabric, "QLS_FABRIC_META_URL", "https://meta.fabricmc.net/v2", "fabric"},
             Case{LoaderKind::Quilt, "QLS_QUILT_META_URL", "https://meta.quiltmc.org/v3", "quilt"},
             Case{LoaderKind::LegacyFabric, "QLS_LEGACYFABRIC_META_URL", "https://meta.legacyfabric.net/v2",
                  "legacyfabric"},
             Case{LoaderKind::Babric, "QLS_BABRIC_META_URL", "https://meta.babric.glass-launcher.net/v2", "babric"},
         }) {
        {
            const platform::test::ScopedEnv unset(c.variable, std::nullopt);
            EXPECT_EQ(Api::of(c.kind).base_url(), c.base);
        }
        {
            const platform::test::ScopedEnv local(c.variable, "http://127.0.0.1:9/");
            const std::string path = c.kind == LoaderKind::Quilt ? "/v3" : "/v2";
            EXPECT_EQ(Api::of(c.kind).base_url(), "http://127.0.0.1:9" + path);
        }
        EXPECT_EQ(loader_kind_info(c.kind).prefix, c.prefix);
        EXPECT_EQ(version_id(c.kind, "1.21.4", "0.16.10"), c.prefix + "-1.21.4-0.16.10");
    }
}

}  // namespace
}  // namespace qls::fabric

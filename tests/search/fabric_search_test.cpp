// The Fabric-family kinds against small lists served by a test server standing in for the
// loaders' services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search_world.hpp"

namespace qls::search {
namespace {

using testing::run_in;
using testing::search_args;
using parse::SearchArgs;
using parse::SearchChannel;
using parse::SearchKind;

// Unstable and stable versions alternate, so a filtered result shows both what was dropped and
// that the listed order survived.
const char kGames[] =
    R"([{"version":"27.2-snapshot-1","stable":false},{"version":"27.1","stable":true},)"
    R"({"version":"27.0 Pre-Release 1","stable":false},{"version":"1.21.4","stable":true}])";

// A stated flag decides; without one, "-beta" or "-pre" in the text makes a loader unstable.
const char kLoaders[] =
    R"([{"separator":".","build":2,"maven":"net.fabricmc:fabric-loader:0.17.0-beta.2","version":"0.17.0-beta.2",)"
    R"("stable":true},)"
    R"({"separator":".","build":10,"maven":"net.fabricmc:fabric-loader:0.16.10","version":"0.16.10","stable":true},)"
    R"({"separator":".","build":9,"maven":"net.fabricmc:fabric-loader:0.16.9","version":"0.16.9","stable":false}])";
// No entry here has a usable flag: three lack it and one holds null, which counts as missing, so
// the text decides. 0.26.0-Beta3 ends up stable because the match is case-sensitive.
const char kUnmarkedLoaders[] =
    R"([{"separator":".","build":1,"maven":"org.quiltmc:quilt-loader:0.27.0-beta.1","version":"0.27.0-beta.1"},)"
    R"({"separator":".","build":1,"maven":"org.quiltmc:quilt-loader:0.27.0-pre1","version":"0.27.0-pre1"},)"
    R"({"separator":".","build":4,"maven":"org.quiltmc:quilt-loader:0.26.4","version":"0.26.4","stable":null},)"
    R"({"separator":".","build":3,"maven":"org.quiltmc:quilt-loader:0.26.0-Beta3","version":"0.26.0-Beta3"}])";

// Shares one server across the suite and points the service variables at it for the length of each
// test. The variables are members, set when a test object is built and restored when it goes, so
// the server has to exist first; SetUpTestSuite guarantees that, as it runs before the first
// object is built.
class FabricSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::TestServer();
        // The path is the base from the variable, /fabric, followed by the API version and list
        // name the search adds itself.
        server_->put("fabric/v2/versions/game", kGames);
        server_->put("fabric/v2/versions/loader", kLoaders);
        server_->put("quilt/v3/versions/loader", kUnmarkedLoaders);
        // babric serves nothing: every list answers 404.
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::TestServer* server_;
    platform::test::ScopedEnv fabric_{"QLS_FABRIC_META_URL", server_->url("/fabric")};
    platform::test::ScopedEnv quilt_{"QLS_QUILT_META_URL", server_->url("/quilt")};
    platform::test::ScopedEnv babric_{"QLS_BABRIC_META_URL", server_->url("/babric")};
};
test::TestServer* FabricSearch::server_ = nullptr;

// The header comes out even when no row matches, so a search with an empty result equals just this
// text.
const std::string kGameHeader = "row\tgame_version\tchannel\nsep\n";
const std::string kLoaderHeader = "row\tloader_version\tchannel\nsep\n";

TEST_F(FabricSearch, ListsInServiceOrderWithChannelsFiltersAndLimits) {
    // A version passes if it matches one of the filter texts: "27." and "1.21" together let all
    // four through, and the limit of 2 then cuts the list after 27.1. Limit 0 shows no row and is
    // distinct from no limit. An empty filter or channel list lets everything through.
    const struct {
        const char* name;
        SearchArgs args;
        std::string machine;
    } cases[] = {
        {"every game version", search_args(SearchKind::fabric_game),
         kGameHeader +
             "row\t27.2-snapshot-1\tunstable\nrow\t27.1\tstable\nrow\t27.0 Pre-Release 1\tunstable\n"
             "row\t1.21.4\tstable\n"},
        {"stable game versions", search_args(SearchKind::fabric_game, {}, {SearchChannel::stable}),
         kGameHeader + "row\t27.1\tstable\nrow\t1.21.4\tstable\n"},
        {"release is no channel of a loader service", search_args(SearchKind::fabric_game, {}, {SearchChannel::release}),
         kGameHeader},
        {"filters on the version, then the limit counts shown rows",
         search_args(SearchKind::fabric_game, {"27.", "1.21"}, {SearchChannel::unstable, SearchChannel::stable}, 2),
         kGameHeader + "row\t27.2-snapshot-1\tunstable\nrow\t27.1\tstable\n"},
        {"limit 0", search_args(SearchKind::fabric_game, {}, {}, 0), kGameHeader},
        {"loader versions: a stated flag wins over the text", search_args(SearchKind::fabric),
         kLoaderHeader + "row\t0.17.0-beta.2\tstable\nrow\t0.16.10\tstable\nrow\t0.16.9\tunstable\n"},
        {"unmarked loader versions: -beta and -pre are unstable, case-sensitively", search_args(SearchKind::quilt),
         kLoaderHeader +
             "row\t0.27.0-beta.1\tunstable\nrow\t0.27.0-pre1\tunstable\nrow\t0.26.4\tstable\n"
             "row\t0.26.0-Beta3\tstable\n"},
        {"unstable loader versions", search_args(SearchKind::quilt, {}, {SearchChannel::unstable}),
         kLoaderHeader + "row\t0.27.0-beta.1\tunstable\nrow\t0.27.0-pre1\tunstable\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_in(output::Mode::Machine, c.args), c.machine) << c.name;
}

TEST_F(FabricSearch, HumanTablesTitleTheirColumns) {
    // A column is as wide as its longest cell, title included, plus a space at either side: "Game
    // version" has 12 characters and gets 14 dashes.
    EXPECT_EQ(run_in(output::Mode::Human, search_args(SearchKind::fabric_game, {"1.21"})),
              "┌──────────────┬─────────┐\n"
              "│ Game version │ Channel │\n"
              "├──────────────┼─────────┤\n"
              "│ 1.21.4       │ Stable  │\n"
              "└──────────────┴─────────┘\n");
    // Here a value is the longer one: "Unstable" stretches the second column to 10, where
    // "Channel" alone needed 9.
    EXPECT_EQ(run_in(output::Mode::Human, search_args(SearchKind::fabric, {"0.16.9"})),
              "┌────────────────┬──────────┐\n"
              "│ Loader version │ Channel  │\n"
              "├────────────────┼──────────┤\n"
              "│ 0.16.9         │ Unstable │\n"
              "└────────────────┴──────────┘\n");
}

TEST_F(FabricSearch, AFailedListIsReportedWithoutATable) {
    const std::string game = run_in(output::Mode::Machine, search_args(SearchKind::babric_game), 1);
    // An exact match, so even a header printed before the failure would be caught.
    EXPECT_EQ(game, "error_base\trequest all game versions\nerror_http\tstatus:404\turl:" +
                        server_->url("/babric/v2/versions/game") + "\n");
    const std::string loader = run_in(output::Mode::Machine, search_args(SearchKind::babric), 1);
    EXPECT_TRUE(loader.starts_with("error_base\trequest all loader versions\nerror_http\tstatus:404\t")) << loader;
    // A body that is not a list of the record fails the same way, with the decoding's causes.
    const std::string quilt = run_in(output::Mode::Machine, search_args(SearchKind::quilt_game), 1);
    EXPECT_TRUE(quilt.starts_with("error_base\trequest all game versions\nerror_http")) << quilt;
    EXPECT_EQ(quilt.find("row\t"), std::string::npos);
}

// Answers are labelled with the service and list they came from, so a search sent to the wrong
// place shows up in its output. It uses a server of its own because all four services are needed,
// with both lists each.
TEST(FabricSearchKinds, EachKindReadsItsOwnServiceAndList) {
    test::TestServer server;
    const struct {
        const char* variable;
        const char* root;  // the service's base path: its own folder and API version
    } services[] = {{"QLS_FABRIC_META_URL", "fabric/v2"},
                    {"QLS_QUILT_META_URL", "quilt/v3"},
                    {"QLS_LEGACYFABRIC_META_URL", "legacyfabric/v2"},
                    {"QLS_BABRIC_META_URL", "babric/v2"}};
    // ScopedEnv can be neither copied nor moved, so the vector holds pointers; the variables stay
    // set until the test ends.
    std::vector<std::unique_ptr<platform::test::ScopedEnv>> env;
    for (const auto& s : services) {
        // "fabric/v2" gives the key "fabric", and that service's game list then holds the one
        // version "fabric-game".
        const std::string root = s.root, key = root.substr(0, root.find('/'));
        server.put(root + "/versions/game", R"([{"version":")" + key + R"(-game","stable":true}])");
        server.put(root + "/versions/loader", R"([{"separator":".","build":1,"maven":"a:b:1","version":")" + key +
                                                  R"(-loader","stable":true}])");
        // The URL leaves out the API version, which the search must add: v3 for quilt, v2 for the
        // others.
        env.push_back(std::make_unique<platform::test::ScopedEnv>(s.variable, server.url("/" + key)));
    }
    for (SearchKind kind : {SearchKind::fabric, SearchKind::fabric_game, SearchKind::quilt, SearchKind::quilt_game,
                            SearchKind::legacyfabric, SearchKind::legacyfabric_game, SearchKind::babric,
                            SearchKind::babric_game}) {
        // Indexing by the enum's value relies on the names standing in the enum's order.
        const std::string name(parse::search_kind_names[static_cast<std::size_t>(kind)]);
        const bool game = name.ends_with("-game");
        // Without a dash find gives npos and substr keeps the whole name, so "quilt" and
        // "quilt-game" both lead to the key "quilt".
        const std::string key = name.substr(0, name.find('-'));
        EXPECT_EQ(run_in(output::Mode::Machine, search_args(kind)), (game ? kGameHeader : kLoaderHeader) + "row\t" + key + (game ? "-game" : "-loader") +
                                 "\tstable\n")
            << name;
    }
}

}  // namespace
}  // namespace qls::search

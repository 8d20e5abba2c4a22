// The Fabric-family loaders from outside: the real program installs a loader version from
// the test world's meta services over its game version, launches it, lists the services'
// versions and words their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/value.hpp"
#include "start_support.hpp"

namespace qls::e2e {
namespace {

// What the world says of one loader kind (its entry of world.json's "fabric_family").
struct Loader {
    // Game version that the tests put into the start selector, such as the game in "fabric:" +
    // game.
    std::string stable_game;
    std::string stable_loader;
    std::string unstable_loader;
    // Filled by appending in array order, because the search test compares these by position with
    // the printed rows.
    std::vector<std::string> loaders;  // the service's order
};

// Returns a reference into `object`, so the parsed document must outlive it. An absent key gives
// one shared static null instead of a dangling reference, and the first match wins if a key
// repeats.
const json::Value& member(const json::Value& object, std::string_view key) {
    static const json::Value none;
    for (const json::Member& m : object.object())
        if (m.key == key) return m.value;
    return none;
}

// Parses world.json anew on each call and copies the strings out, since `doc` and the references
// into it end with this function.
Loader loader_of(const test::TestWorld& world, std::string_view kind) {
    auto doc = json::from_text<json::Value>(slurp(world.dir() / "world.json"));
    // A fatal ASSERT needs a function returning void, so a parse failure is recorded here and an
    // empty Loader is handed back.
    EXPECT_TRUE(doc);
    if (!doc) return {};
    const json::Value& k = member(member(*doc, "fabric_family"), kind);
    Loader l{member(k, "stable_game").string(), member(k, "stable_loader").string(),
             member(k, "unstable_loader").string(), {}};
    for (const json::Value& v : member(k, "loaders").array()) l.loaders.push_back(v.string());
    return l;
}

class FabricStart : public WorldRun {
protected:
    // Looks for the profile document itself, versions/<id>/<id>.json, so a bare version folder
    // does not count as installed.
    bool installed(const std::string& id) const {
        return fs::exists(main_ / "versions" / id / (id + ".json"));
    }
};

TEST_F(FabricStart, InstallsTheLoaderProfileOverItsGameAndLaunchesIt) {
    const Loader fabric = loader_of(*world_, "fabric");
    const std::string game = fabric.stable_game;
    const std::string id = "fabric-" + game + "-" + fabric.stable_loader;
    // The selector names no loader version; the records below show that the stable one was picked
    // for it.
    Result r = start({"start", "fabric:" + game});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(records(r.out, "fabric_fetch_loader"), std::vector<std::string>{game + "\t" + fabric.stable_loader});
    EXPECT_EQ(records(r.out, "fabric_fetched_loader"), std::vector<std::string>{game + "\t" + fabric.stable_loader});
    EXPECT_EQ(records(r.out, "load_hierarchy"), std::vector<std::string>{id});
    // The profile id comes first and the game it sits on second, separated by a tab.
    EXPECT_EQ(records(r.out, "loaded_hierarchy"), std::vector<std::string>{id + "\t" + game});
    EXPECT_TRUE(installed(id));
    // The loader's main class ran, found its libraries, and handed over to the game.
    const auto raw = records(r.out, "log_raw");
    // The explicit std::string gives all three elements one type; a bare literal beside the two
    // strings would stop the list's type from being deduced.
    for (const std::string& line : {"loader: fabric " + fabric.stable_loader, "loader.game=" + game,
                                   std::string("checks: ok")})
        EXPECT_NE(std::find(raw.begin(), raw.end(), line), raw.end()) << line << "\n" << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "terminated\t0");
    EXPECT_EQ(r.err, "");

    // The profile is written once; a second start uses it as it stands.
    Result again = start({"start", "--dry", "fabric:" + game + ":" + fabric.stable_loader});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(records(again.out, "fabric_fetch_loader").empty()) << again.out;
    EXPECT_TRUE(lines_of(again.out).back().starts_with("jvm_args\t"));
}

TEST_F(FabricStart, HumanModeNamesTheLoader) {
    const Loader quilt = loader_of(*world_, "quilt");
    Result r = start({"start", "--dry", "quilt:" + quilt.stable_game + ":unstable"}, {}, false);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The leading space lets the same text follow both "Fetching" and "Fetched".
    const std::string what = " Quilt loader " + quilt.unstable_loader + " for " + quilt.stable_game;
    // The pending line, then its outcome drawn over it (a download's suffix may trail both).
    const std::size_t fetching = r.out.find("\r[  ..  ] Fetching" + what);
    ASSERT_NE(fetching, std::string::npos) << r.out;
    // Searching from the pending line's position proves the order: an outcome printed earlier
    // would not match.
    EXPECT_NE(r.out.find("\r[  OK  ] Fetched" + what, fetching), std::string::npos) << r.out;
    EXPECT_TRUE(installed("quilt-" + quilt.stable_game + "-" + quilt.unstable_loader));
}

// Runs each selector twice, since machine and human output word the same failure differently.
TEST_F(FabricStart, FailuresAreWordedAndNothingIsLaunched) {
    const Loader fabric = loader_of(*world_, "fabric");
    const std::string game = fabric.stable_game;
    const struct {
        // The whole selector given to start, not just a version number.
        std::string version;
        std::string machine;  // the last record
        std::string human;    // the end of the human output
    } cases[] = {
        {"fabric:" + game + ":0.0.1", "error_fabric_loader_version_not_found\t" + game + "\t0.0.1",
         "[ ERRO ] Fabric loader has no version 0.0.1 for game version " + game + "\n"},
        {"fabric:0.0-unknown:0.0.1", "error_fabric_game_version_not_found\t0.0-unknown",
         "[ ERRO ] Fabric loader does not support 0.0-unknown game version\n"},
        // The legacy loaders support only old game versions.
        {"legacyfabric:" + game, "error_legacyfabric_latest_version_not_found\tstable\t" + game,
         "[ ERRO ] Failed to find LegacyFabric latest stable loader version for " + game +
             "\n\r         The loader might not yet support any stable version for this game version\n"},
    };
    for (const auto& c : cases) {
        Result machine = start({"start", c.version});
        EXPECT_EQ(machine.code, 1) << c.version;
        EXPECT_EQ(lines_of(machine.out).back(), c.machine) << machine.out;
        // A start that gets as far as launching prints jvm_args, so its absence shows that the
        // failure came first.
        EXPECT_TRUE(records(machine.out, "jvm_args").empty()) << c.version;
        Result human = start({"start", c.version}, {}, false);
        EXPECT_EQ(human.code, 1) << c.version;
        // Only the end is compared, as progress lines may precede the error.
        EXPECT_TRUE(human.out.ends_with(c.human)) << human.out;
    }
    // Stricter than installed(): not even the folder of the unknown loader version may be left
    // behind.
    EXPECT_FALSE(fs::exists(main_ / "versions" / ("fabric-" + game + "-0.0.1")));
}

TEST_F(FabricStart, SearchListsTheServicesVersions) {
    const Loader fabric = loader_of(*world_, "fabric");
    Result r = start({"search", "-k", "fabric"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> rows = records(r.out, "row");
    // Fatal because the loop below indexes rows[i + 1]. The extra row is the header, so three
    // loaders would need four rows.
    ASSERT_EQ(rows.size(), fabric.loaders.size() + 1) << r.out;
    EXPECT_EQ(rows[0], "loader_version\tchannel");
    for (std::size_t i = 0; i < fabric.loaders.size(); ++i) {
        const std::string& v = fabric.loaders[i];
        // The tab ends the version, so 0.1 cannot pass for a row that starts with 0.10.
        EXPECT_TRUE(rows[i + 1].starts_with(v + "\t")) << rows[i + 1];
        // Channels are checked just for the two versions whose channel the world states; other
        // rows need only the right version in the right place.
        if (v == fabric.stable_loader) {
            EXPECT_EQ(rows[i + 1], v + "\tstable");
        }
        if (v == fabric.unstable_loader) {
            EXPECT_EQ(rows[i + 1], v + "\tunstable");
        }
    }

    const Loader babric = loader_of(*world_, "babric");
    Result games = start({"search", "-k", "babric-game", "--channel", "stable"}, {}, false);
    ASSERT_EQ(games.code, 0) << games.out;
    EXPECT_TRUE(has(games.out, "│ Game version │ Channel │\n")) << games.out;
    // The space after the version keeps a longer one with the same beginning from matching.
    EXPECT_TRUE(has(games.out, "│ " + babric.stable_game + " ")) << games.out;
    // Human tables capitalise the channel, unlike the lower-case value in machine rows.
    EXPECT_FALSE(has(games.out, "Unstable")) << games.out;
}

}  // namespace
}  // namespace qls::e2e

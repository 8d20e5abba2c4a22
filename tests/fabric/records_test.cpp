// The meta services' list records: the real lists read whole, and each rule of the reader
// (missing, null, duplicate and extra members, the array form, numbers, coordinates).
#include "fabric/choose.hpp"
#include "fabric/records.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "support/vendor_samples.hpp"

namespace qls::fabric {
namespace {

// A file that cannot be opened yields an empty text. That is no JSON document, so the tests notice
// it at their first assertion on the read result.
std::string data(const std::string& name) {
    std::ifstream in(qls::test::vendor_samples() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// For literals known to be valid only: the result is dereferenced without a check.
maven::Gav gav(const std::string& text) { return *maven::Gav::parse(text); }

TEST(FabricRecords, RealFabricLoaderListReadsInOrder) {
    auto loaders = json::from_text<std::vector<Loader>>(data("fabric/loader.json"));
    ASSERT_TRUE(loaders) << loaders.error().text();
    // The counts, like the first and last entries, belong to the stored sample and have to change
    // together with it.
    ASSERT_EQ(loaders->size(), 251u);
    // The whole record is compared, in the order separator, build, coordinate, version, stable
    // mark.
    EXPECT_EQ(loaders->front(), (Loader{".", 3, gav("net.fabricmc:fabric-loader:0.19.3"), "0.19.3", true}));
    EXPECT_EQ(loaders->back(), (Loader{".", 48, gav("net.fabricmc:fabric-loader:0.1.0.48"), "0.1.0.48", false}));
    EXPECT_EQ(choose_loader(*loaders, Choice::Stable)->version, "0.19.3");
}

TEST(FabricRecords, RealQuiltLoaderListHasNoStableMarks) {
    // Quilt states no stability and adds members of its own (file_size, hashes).
    auto loaders = json::from_text<std::vector<Loader>>(data("quilt/loader.json"));
    ASSERT_TRUE(loaders) << loaders.error().text();
    ASSERT_EQ(loaders->size(), 300u);
    EXPECT_EQ(loaders->front().version, "0.30.1-beta.3");
    EXPECT_EQ(loaders->front().maven, gav("org.quiltmc:quilt-loader:0.30.1-beta.3"));
    // This asks whether the mark is absent, not whether it is false: an optional that holds false
    // would count as true here and fail the test.
    for (const Loader& l : *loaders) ASSERT_FALSE(l.stable) << l.version;
    // Without marks the version text decides. The first entry, 0.30.1-beta.3, is passed over for
    // Stable but taken for Unstable.
    EXPECT_EQ(choose_loader(*loaders, Choice::Stable)->version, "0.30.0");
    EXPECT_EQ(choose_loader(*loaders, Choice::Unstable)->version, "0.30.1-beta.3");
}

TEST(FabricRecords, RealIntermediaryListStopsAtACoordinateWithASpace) {
    // The service lists intermediaries of old pre-releases as "...:1.14.2 Pre-Release 4",
    // which is no Maven coordinate: the whole list is refused there.
    auto list = json::from_text<std::vector<Intermediary>>(data("fabric/intermediary.json"));
    ASSERT_FALSE(list);
    // One bad coordinate fails the read of the whole list, so no entries before it are returned.
    // The line in the error is the place in the sample where the reader stopped.
    EXPECT_EQ(list.error().message(), maven::gav_invalid);
    EXPECT_EQ(list.error().position().line, 2243u);
}

TEST(FabricRecords, GameLoaderHoldsBothRecordsAndTheArrayForm) {
    // The null mark reads like an absent one, and members the records do not know are skipped
    // whatever they hold, here a nested array and the object launcherMeta.
    const std::string object = R"([{"loader":{"separator":".","build":7,"maven":"net.fabricmc:fabric-loader:0.16.10",
        "version":"0.16.10","stable":null,"extra":[1,{"x":2}]},
        "intermediary":{"maven":"net.fabricmc:intermediary:1.21.4","version":"1.21.4","stable":true},
        "launcherMeta":{"version":2}}])";
    // In the array form the position names the member, so the loader's null has to stay in fifth
    // place. Both texts must give the same record.
    const std::string array = R"([[[".",7,"net.fabricmc:fabric-loader:0.16.10","0.16.10",null],
        ["net.fabricmc:intermediary:1.21.4","1.21.4",true]]])";
    const GameLoader want{{".", 7, gav("net.fabricmc:fabric-loader:0.16.10"), "0.16.10", std::nullopt},
                          {gav("net.fabricmc:intermediary:1.21.4"), "1.21.4", true}};
    for (const std::string& text : {object, array}) {
        auto got = json::from_text<std::vector<GameLoader>>(text);
        ASSERT_TRUE(got) << got.error().text();
        ASSERT_EQ(got->size(), 1u);
        EXPECT_EQ(got->front(), want);
    }
    // The two forms may be mixed within one list, and a space between the last element and the
    // closing bracket is accepted.
    auto games = json::from_text<std::vector<Game>>(R"([{"version":"1.21.4","stable":true}, ["25w02a", false]] )");
    ASSERT_TRUE(games) << games.error().text();
    EXPECT_EQ(*games, (std::vector<Game>{{"1.21.4", true}, {"25w02a", false}}));
}

// A document that is accepted gives "read", which is the start of none of the expected messages,
// so a case fails if its broken list is read after all.
template <class T>
std::string failure(const std::string& text) {
    auto got = json::from_text<std::vector<T>>(text);
    return got ? std::string("read") : got.error().message();
}

TEST(FabricRecords, BrokenListsFailWithTheReadersMessage) {
    // The build member is left out on purpose: the number cases append their own value. The member
    // is refused when negative, when it has a fraction, and at 4294967296, which is 2 to the power
    // of 32 and one more than 32 unsigned bits can hold.
    const std::string loader = R"("separator":".","maven":"a:b:1","version":"1")";
    struct Case {
        std::string got;
        std::string message;  // start of the reader's message
    };
    for (const Case& c : {
             Case{failure<Game>(R"([{"version":"1.0"}])"), "missing field `stable`"},
             Case{failure<Game>(R"([{"version":"1.0","stable":null}])"), "invalid type: null, expected a boolean"},
             Case{failure<Game>(R"([{"version":"1.0","stable":true,"version":"2"}])"), "duplicate field `version`"},
             Case{failure<Game>(R"([["1.0"]])"), "invalid length 1, expected struct Game with 2 elements"},
             Case{failure<Game>(R"([3])"), "invalid type: integer `3`, expected struct Game"},
             Case{failure<Game>(R"({"version":"1.0","stable":true})"), "invalid type: map, expected a sequence"},
             Case{failure<Game>(R"([] x)"), "trailing characters"},
             Case{failure<Loader>("[{" + loader + R"(,"build":-1}])"), "invalid value: integer `-1`"},
             Case{failure<Loader>("[{" + loader + R"(,"build":1.5}])"), "invalid type: floating point `1.5`"},
             Case{failure<Loader>("[{" + loader + R"(,"build":4294967296}])"), "invalid value: integer `4294967296`"},
             Case{failure<Loader>(R"([[".",1,"a:b:1","1"]])"), "invalid length 4, expected struct Loader with 5 elements"},
             Case{failure<Loader>(R"([{"separator":".","build":1,"maven":"a:b","version":"1"}])"),
                  "invalid string gav (group:artifact:version[:classifier][@extension])"},
             Case{failure<Intermediary>(R"([["a:b:1","1"]])"),
                  "invalid length 2, expected struct Intermediary with 3 elements"},
             Case{failure<GameLoader>(R"([true])"), "invalid type: boolean `true`, expected struct GameLoader"},
         }) {
        // Only the start is compared, since a message may go on after it. substr stops at the end
        // of a shorter message, so that is a plain mismatch and not an exception.
        EXPECT_EQ(c.got.substr(0, c.message.size()), c.message) << c.got;
    }
}

TEST(FabricRecords, LoaderStability) {
    struct Case {
        std::string version;
        std::optional<bool> stable;
        bool is_stable;
    };
    // A mark decides alone, in both directions: false makes 0.16.14 unstable and true makes a beta
    // stable. Only without a mark is the text searched, and then pre and beta count as unstable.
    for (const Case& c : {
             Case{"0.16.10", std::nullopt, true},
             Case{"0.16.0-pre1", std::nullopt, false},
             Case{"0.17.0-beta.1", std::nullopt, false},
             Case{"0.16.0-Beta1", std::nullopt, true},  // the test is case-sensitive
             Case{"0.16.14", false, false},
             Case{"0.17.0-beta.1", true, true},
         }) {
        EXPECT_EQ(is_stable(Loader{".", 0, gav("a:b:1"), c.version, c.stable}), c.is_stable) << c.version;
    }
}

}  // namespace
}  // namespace qls::fabric

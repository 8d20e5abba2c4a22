// The Forge-family kinds against small Maven metadata documents served by a test server
// standing in for the loaders' repositories.
#include <gtest/gtest.h>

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

// Puts one version element in the document for each string, in the order given, so the order in
// which a test lists its versions is the order the search reads them in. The text goes in
// unescaped, so a version here must hold no XML special characters.
std::string metadata(const std::vector<std::string>& versions) {
    std::string rows;
    for (const std::string& v : versions) rows += "      <version>" + v + "</version>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <versioning>\n    <versions>\n" + rows +
           "    </versions>\n  </versioning>\n</metadata>\n";
}

// Oldest first, as the repositories list them; the two 2860 versions have the same numbers.
const std::vector<std::string> kForge = {"1.12.2-14.23.5.2860", "1.12.2-14.23.5.2860-a", "1.20.1-47.1.3",
                                         "1.20.1-47.1.10", "1.7.10_pre4-10.12.2.1149-prerelease",
                                         "1.21.4-54.0.1"};
// Neither ascending nor descending, so the expected newest-first output can't come from merely
// reversing the document.
const std::vector<std::string> kNeoForge = {"20.4.80-beta", "21.0.167", "21.0.10-beta", "20.2.3-alpha.1",
                                            "21.1.77"};
// The 1.20.1 line, with a byte-order mark like the real document.
const std::vector<std::string> kNeoForgeLegacy = {"47.1.82", "1.20.1-47.1.99"};

// One server answers for the whole suite, while each test gets its own scratch folder and
// environment. gtest calls SetUpTestSuite before it builds the first test object, which matters
// because the member initialisers below already read server_.
class ForgeSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::TestServer();
        server_->put("forge/net/minecraftforge/forge/maven-metadata.xml", metadata(kForge));
        server_->put("neo/net/neoforged/neoforge/maven-metadata.xml", metadata(kNeoForge));
        // The neoforge cases that expect 1.20.1-47.1.99 and 47.1.82 also show that the reader gets
        // past the mark at the front.
        server_->put("neo/net/neoforged/forge/maven-metadata.xml", "\xEF\xBB\xBF" + metadata(kNeoForgeLegacy));
        // The half repository has its main document only.
        server_->put("half/net/neoforged/neoforge/maven-metadata.xml", metadata(kNeoForge));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static test::TestServer* server_;
    platform::test::ScratchDir dir_;
    // Built from dir_, so it has to be declared after it. A new cache folder for each test keeps
    // one test's downloads out of the next.
    platform::test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    platform::test::ScopedEnv forge_{"QLS_FORGE_MAVEN_URL", server_->url("/forge")};
    platform::test::ScopedEnv neoforge_{"QLS_NEOFORGE_MAVEN_URL", server_->url("/neo")};
};
test::TestServer* ForgeSearch::server_ = nullptr;

// Column names and separator come out even when no row follows: the limit 0 case expects exactly
// this text.
const std::string kHeader = "row\tversion\tgame_version\tchannel\nsep\n";

TEST_F(ForgeSearch, ListsNewestFirstWithGameVersionsChannelsFiltersAndLimits) {
    // 1.20.1-47.1.10 stands before 47.1.3 because 10 is greater than 3 as a number, though smaller
    // as text. The two 2860 versions compare equal and stay in document order, while the rest is
    // turned round. The game version is the part before the first hyphen, with 1.7.10_pre4 printed
    // as 1.7.10-pre4.
    const std::string forge_all =
        "row\t1.21.4-54.0.1\t1.21.4\tstable\n"
        "row\t1.20.1-47.1.10\t1.20.1\tstable\n"
        "row\t1.20.1-47.1.3\t1.20.1\tstable\n"
        "row\t1.12.2-14.23.5.2860\t1.12.2\tstable\n"
        "row\t1.12.2-14.23.5.2860-a\t1.12.2\tstable\n"
        "row\t1.7.10_pre4-10.12.2.1149-prerelease\t1.7.10-pre4\tstable\n";
    // A version passes when it contains one of the filter strings, but a game version has to match
    // in full: 1.7.10 finds nothing here, since the only candidate is 1.7.10-pre4. NeoForge
    // numbers give the game version without its leading 1, so 21.1.77 belongs to 1.21.1, and a
    // zero is dropped, so 21.0.167 belongs to 1.21.
    const struct {
        const char* name;
        SearchArgs args;
        std::string machine;
    } cases[] = {
        {"forge: numbers, not text order; equal numbers keep the repository's order", search_args(SearchKind::forge),
         kHeader + forge_all},
        {"the limit applies after sorting: the newest versions", search_args(SearchKind::forge, {}, {}, 2),
         kHeader + "row\t1.21.4-54.0.1\t1.21.4\tstable\nrow\t1.20.1-47.1.10\t1.20.1\tstable\n"},
        {"limit 0", search_args(SearchKind::forge, {}, {}, 0), kHeader},
        {"filters on the version", search_args(SearchKind::forge, {"2860", "pre4"}),
         kHeader +
             "row\t1.12.2-14.23.5.2860\t1.12.2\tstable\nrow\t1.12.2-14.23.5.2860-a\t1.12.2\tstable\n"
             "row\t1.7.10_pre4-10.12.2.1149-prerelease\t1.7.10-pre4\tstable\n"},
        {"the game version must be exactly one given", search_args(SearchKind::forge, {}, {}, UINT64_MAX, {"1.20.1", "1.7.10"}),
         kHeader + "row\t1.20.1-47.1.10\t1.20.1\tstable\nrow\t1.20.1-47.1.3\t1.20.1\tstable\n"},
        {"every Forge version is stable", search_args(SearchKind::forge, {}, {SearchChannel::unstable}), kHeader},
        {"neoforge: both documents; 47.1.82 sorts within the 1.20.1 line", search_args(SearchKind::neoforge),
         kHeader +
             "row\t21.1.77\t1.21.1\tstable\n"
             "row\t21.0.167\t1.21\tstable\n"
             "row\t21.0.10-beta\t1.21\tunstable\n"
             "row\t20.4.80-beta\t1.20.4\tunstable\n"
             "row\t20.2.3-alpha.1\t1.20.2\tunstable\n"
             "row\t1.20.1-47.1.99\t1.20.1\tstable\n"
             "row\t47.1.82\t1.20.1\tstable\n"},
        {"neoforge stable", search_args(SearchKind::neoforge, {}, {SearchChannel::stable}),
         kHeader +
             "row\t21.1.77\t1.21.1\tstable\nrow\t21.0.167\t1.21\tstable\nrow\t1.20.1-47.1.99\t1.20.1\tstable\n"
             "row\t47.1.82\t1.20.1\tstable\n"},
        {"neoforge for two game versions, unstable only",
         search_args(SearchKind::neoforge, {}, {SearchChannel::unstable}, UINT64_MAX, {"1.21", "1.20.2"}),
         kHeader + "row\t21.0.10-beta\t1.21\tunstable\nrow\t20.2.3-alpha.1\t1.20.2\tunstable\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_in(output::Mode::Machine, c.args), c.machine) << c.name;
}

// The trailing dot in the filter keeps 21.1.77 out. Channels are capitalised for people, and each
// column is as wide as its longest cell or title.
TEST_F(ForgeSearch, HumanTableTitlesItsColumns) {
    EXPECT_EQ(run_in(output::Mode::Human, search_args(SearchKind::neoforge, {"21.0."})),
              "┌──────────────┬──────────────┬──────────┐\n"
              "│ Version      │ Game version │ Channel  │\n"
              "├──────────────┼──────────────┼──────────┤\n"
              "│ 21.0.167     │ 1.21         │ Stable   │\n"
              "│ 21.0.10-beta │ 1.21         │ Unstable │\n"
              "└──────────────┴──────────────┴──────────┘\n");
}

// One of the two NeoForge documents can be fetched, yet its versions are not shown: a single
// failed download ends the search with exit code 1.
TEST_F(ForgeSearch, AMissingDocumentIsReportedWithoutATable) {
    platform::test::ScopedEnv half{"QLS_NEOFORGE_MAVEN_URL", server_->url("/half")};
    const std::string out = run_in(output::Mode::Machine, search_args(SearchKind::neoforge), 1);
    EXPECT_TRUE(out.starts_with("error_download\t1\t2\nerror_download_entry\t" +
                                server_->url("/half/net/neoforged/forge/maven-metadata.xml") + "\t"))
        << out;
    // The machine header begins with the same field, so this rules out the header as well as the
    // rows.
    EXPECT_EQ(out.find("row\t"), std::string::npos);
}

// With complemented numbers an ascending sort puts the newest first: 47 becomes 65488 and 46
// becomes 65489.
TEST(ForgeSortKey, SevenNumbersOfTheTextComplemented) {
    // Numbers the text doesn't have count as 0 and so become 65535. The cast is needed because ~
    // works on int: ~1 is -2, which turns into 65534 in 16 bits.
    const auto key = [](std::vector<std::uint16_t> numbers) {
        SortKey k;
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = static_cast<std::uint16_t>(~(i < numbers.size() ? numbers[i] : 0));
        return k;
    };
    // An eighth number is dropped, and 70000 doesn't fit in 16 bits, so its place holds 0. Text
    // without digits gives a key of seven zeros before the complement.
    const struct {
        bool neoforge;
        const char* text;
        std::vector<std::uint16_t> numbers;
    } cases[] = {
        {false, "1.20.1-47.1.3", {1, 20, 1, 47, 1, 3}},
        {true, "47.1.82", {1, 20, 1, 47, 1, 82}},  // read as 1.20.1-47.1.82
        {false, "47.1.82", {47, 1, 82}},
        {false, "1.2.3.4.5.6.7.8", {1, 2, 3, 4, 5, 6, 7}},
        {false, "70000.1", {0, 1}},
        {false, "-beta", {}},
        // A numeric character of another script belongs to its run, whose value is then 0.
        {false, "1.2\xD9\xA3.4", {1, 0, 4}},
        {false, "1.\xD9\xA3.4", {1, 0, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(version_sort_key(c.neoforge, c.text), key(c.numbers)) << c.text;
}

}  // namespace
}  // namespace qls::search

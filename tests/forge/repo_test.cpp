// Loader versions of a repository's metadata documents: number reading, the game version
// of a loader version, the newest loader version for a game version, and the download.
#include "forge/repo.hpp"
#include "forge/version_numbers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/entry.hpp"
#include "http/response.hpp"
#include "platform/scratch.hpp"
#include "support/test_server.hpp"

namespace qls::forge {
namespace {

// Builds a metadata document with the versions in the given order. The text goes in unescaped, so
// a version must not hold markup characters. An empty list still gives a well-formed document,
// just one with no version elements.
std::string metadata(const std::vector<std::string>& versions) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>g</groupId>\n"
                      "  <versioning>\n    <latest>x</latest>\n    <versions>\n";
    for (const auto& v : versions) doc += "      <version>" + v + "</version>\n";
    return doc + "    </versions>\n  </versioning>\n</metadata>\n";
}

// Drains the iterator until next() gives nothing. Each version is copied into its own string, so
// the result does not depend on the repository staying alive.
std::vector<std::string> all_versions(const Repo& repo) {
    std::vector<std::string> out;
    auto it = repo.versions();
    while (auto v = it.next()) out.emplace_back(*v);
    return out;
}

// A text needs at least two numeric pieces. A missing third piece counts as 0, and whatever
// follows the third dot is not checked: "1.2.3.x" reads as 1, 2, 3. A third piece that is present
// but empty, as in "1.2.", fails the whole text. One leading plus is accepted if digits follow it,
// a minus is not, and 70000 fails because it exceeds 65535.
TEST(ForgeVersionNumbers, PiecesAreUnsigned16BitNumbers) {
    struct Case {
        std::string text;
        // With true, the text from the first '-' on is ignored, so "1.2-3.4" reads as 1, 2, 0.
        // With false, the suffix stays in its piece and makes it unreadable: "77-beta" is no
        // number.
        bool cut;
        std::optional<VersionNumbers> expected;
    };
    for (const Case& c : {
             Case{"21.1.77-beta", true, VersionNumbers{21, 1, 77}},
             Case{"21.1.77-beta", false, std::nullopt},
             Case{"1.20", false, VersionNumbers{1, 20, 0}},
             Case{"7", false, std::nullopt},
             Case{"1..2", false, std::nullopt},
             Case{"70000.1", false, std::nullopt},
             Case{"65535.0", false, VersionNumbers{65535, 0, 0}},
             Case{"1.2.3.4", false, VersionNumbers{1, 2, 3}},
             Case{"1.2.3.x", false, VersionNumbers{1, 2, 3}},
             Case{"+1.+2", false, VersionNumbers{1, 2, 0}},
             Case{"+.1", false, std::nullopt},
             Case{"-1.2", false, std::nullopt},
             Case{"1.-2", false, std::nullopt},
             Case{"1.2.", false, std::nullopt},
             Case{"1.2-3.4", true, VersionNumbers{1, 2, 0}},
             Case{"", false, std::nullopt},
         }) {
        // The message carries the flag as well, because "21.1.77-beta" appears twice and differs
        // only in it.
        EXPECT_EQ(parse_version_numbers(c.text, c.cut), c.expected) << c.text << " cut=" << c.cut;
    }
}

TEST(ForgeRepo, VersionsOfBothDocumentsInOrderWithOrWithoutByteOrderMark) {
    const std::string main = metadata({"21.0.1", "21.0.2"});
    Repo plain(LoaderKind::NeoForge, main, metadata({"1.20.1-47.1.3"}));
    // The three bytes in front are the UTF-8 byte order mark. Both documents get one, since each
    // is parsed on its own.
    Repo marked(LoaderKind::NeoForge, "\xEF\xBB\xBF" + main, "\xEF\xBB\xBF" + metadata({"1.20.1-47.1.3"}));
    // The first document's versions come before the second's, and within a document the order is
    // that of the text. Nothing is sorted here, although 1.20.1 would sort before 21.0.1.
    const std::vector<std::string> expected = {"21.0.1", "21.0.2", "1.20.1-47.1.3"};
    EXPECT_EQ(all_versions(plain), expected);
    EXPECT_EQ(all_versions(marked), expected);
}

TEST(ForgeRepo, MalformedMarkupEndsOnlyThatDocument) {
    // The element nested inside the second version is what stops the reading. 21.0.1, read before
    // it, is kept, and 21.0.2, after it, is lost. The second document is still read from its
    // start.
    Repo repo(LoaderKind::NeoForge, "<metadata><version>21.0.1</version><version><b>x</b></version><version>21.0.2</version></metadata>",
              metadata({"1.20.1-47.1.3"}));
    EXPECT_EQ(all_versions(repo), (std::vector<std::string>{"21.0.1", "1.20.1-47.1.3"}));
}

TEST(ForgeRepo, GameVersionOfALoaderVersion) {
    struct Case {
        LoaderKind kind;
        std::string loader;
        std::string game;
    };
    // The documents list no versions, so the answers below come from the loader version text
    // alone.
    Repo forge(LoaderKind::Forge, metadata({}));
    Repo neoforge(LoaderKind::NeoForge, metadata({}), metadata({}));
    // Some NeoForge texts leave the numeric rule. 47.1.82 is 1.20.1, while its neighbour 47.1.8
    // goes through the rule and stays 47.1.8. A "1.20.1-" prefix is enough by itself, even with
    // nothing after it. A leading "0." makes the second piece the game version, as with
    // 25w14craftmine.
    for (const Case& c : {
             Case{LoaderKind::Forge, "1.12.2-14.23.5.2860", "1.12.2"},
             Case{LoaderKind::Forge, "1.7.10_pre4-10.12.2.1149-prerelease", "1.7.10-pre4"},
             Case{LoaderKind::Forge, "14.23.5", ""},
             Case{LoaderKind::NeoForge, "20.4.80-beta", "1.20.4"},
             Case{LoaderKind::NeoForge, "21.0.167", "1.21"},
             Case{LoaderKind::NeoForge, "47.1.82", "1.20.1"},
             Case{LoaderKind::NeoForge, "1.20.1-", "1.20.1"},
             Case{LoaderKind::NeoForge, "1.20.1-47.1.99", "1.20.1"},
             Case{LoaderKind::NeoForge, "0.25w14craftmine.3-beta", "25w14craftmine"},
             Case{LoaderKind::NeoForge, "26.0.1", ""},
             Case{LoaderKind::NeoForge, "26.1.0.3-beta", "26.1"},
             Case{LoaderKind::NeoForge, "26.1.2.1", "26.1.2"},
             Case{LoaderKind::NeoForge, "21", ""},
             Case{LoaderKind::NeoForge, "47.1.8", "47.1.8"},
             Case{LoaderKind::NeoForge, "25.3.8", "1.25.3"},
         }) {
        const Repo& repo = c.kind == LoaderKind::Forge ? forge : neoforge;
        EXPECT_EQ(repo.loader_game_version(c.loader), c.game) << c.loader;
    }
}

// Both loader versions start with 21 and 1, so they name the same game version whatever their
// third number or suffix.
TEST(ForgeRepo, SameNumbersGiveTheSameStoredGameVersion) {
    Repo repo(LoaderKind::NeoForge, metadata({}), metadata({}));
    const std::string_view a = repo.loader_game_version("21.1.77");
    const std::string_view b = repo.loader_game_version("21.1.3-beta");
    EXPECT_EQ(a, "1.21.1");
    // Compares addresses, not characters: the second call must return a view of the text stored
    // for the first, not of an equal copy.
    EXPECT_EQ(a.data(), b.data());
}

// Candidates are compared as numbers, so 47.1.10 beats 47.1.3 although it sorts lower as text. The
// game version has to match whole: 1.20.10-1.0 is no candidate for 1.20.1. On equal numbers the
// version listed first wins, which is why the two 1.12.2 cases differ only in their order. A
// loader version without readable numbers, such as 1.20.1-x.1, is passed over.
TEST(ForgeRepo, NewestLoaderVersionForAGameVersion) {
    struct Case {
        LoaderKind kind;
        std::vector<std::string> versions;
        // Content of the second document. It is used for NeoForge cases alone.
        std::vector<std::string> legacy;
        std::string game;
        // True leaves out versions with a beta or alpha suffix for NeoForge. For Forge it changes
        // nothing, as the 47.1.3-beta case shows.
        bool stable;
        std::optional<std::string> expected;
    };
    // Mixes game versions and suffixes out of order, so taking the last or the first entry would
    // fail. For 1.21 the answer is 21.0.167 when stable and 21.0.168-beta otherwise. For 1.20.4
    // there is nothing but a beta, so asking for a stable one finds nothing.
    const std::vector<std::string> neo = {"20.4.80-beta", "21.0.5", "21.0.10-beta", "20.2.3-alpha.1", "21.0.167",
                                          "21.0.168-beta", "26.1.0.3-beta", "26.1.0.2"};
    // The last cases ask for snapshots, release candidates, pre-releases and a malformed number.
    // They must find nothing instead of falling back to the nearest release: 1.21-rc1 must not
    // return a loader version for 1.21.
    for (const Case& c : {
             Case{LoaderKind::Forge, {"1.20.1-47.1.3", "1.20.1-47.1.10", "1.20.10-1.0", "1.2.5-3.4"}, {},
                  "1.20.1", true, "1.20.1-47.1.10"},
             Case{LoaderKind::Forge, {"1.12.2-14.23.5.2860", "1.12.2-14.23.5.2860-a"}, {}, "1.12.2", true,
                  "1.12.2-14.23.5.2860"},
             Case{LoaderKind::Forge, {"1.12.2-14.23.5.2860-a", "1.12.2-14.23.5.2860"}, {}, "1.12.2", true,
                  "1.12.2-14.23.5.2860-a"},
             Case{LoaderKind::Forge, {"1.7.10_pre4-10.12.2.1149-prerelease"}, {}, "1.7.10-pre4", true,
                  "1.7.10_pre4-10.12.2.1149-prerelease"},
             // Forge knows no stable marker.
             Case{LoaderKind::Forge, {"1.20.1-47.1.3-beta"}, {}, "1.20.1", true, "1.20.1-47.1.3-beta"},
             Case{LoaderKind::Forge, {"1.20.1-x.1"}, {}, "1.20.1", false, std::nullopt},
             Case{LoaderKind::NeoForge, {"21.0.5", "21.0.10"}, {}, "1.21", true, "21.0.10"},
             Case{LoaderKind::NeoForge, {"21.0.0-beta"}, {}, "1.21", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1.21", true, "21.0.167"},
             Case{LoaderKind::NeoForge, neo, {}, "1.21", false, "21.0.168-beta"},
             Case{LoaderKind::NeoForge, neo, {}, "1.20.4", true, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1.20.4", false, "20.4.80-beta"},
             Case{LoaderKind::NeoForge, neo, {}, "1.20.2", false, "20.2.3-alpha.1"},
             Case{LoaderKind::NeoForge, neo, {}, "26.1", false, "26.1.0.3-beta"},
             Case{LoaderKind::NeoForge, neo, {}, "26.1", true, "26.1.0.2"},
             Case{LoaderKind::NeoForge, {"21.0.1"}, {"1.20.1-47.1.3", "1.20.1-47.1.99", "47.1.82"}, "1.20.1", true,
                  "1.20.1-47.1.99"},
             Case{LoaderKind::NeoForge, neo, {}, "24w14a", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1.21-rc1", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1.21-pre1", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1.21 Pre-Release 1", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "26.1-snapshot-1", false, std::nullopt},
             Case{LoaderKind::NeoForge, neo, {}, "1..21", false, std::nullopt},
         }) {
        std::optional<std::string> legacy;
        // Forge gets no second document at all, which is different from an empty one. A NeoForge
        // case without legacy versions gets a document with an empty list.
        if (c.kind == LoaderKind::NeoForge) legacy = metadata(c.legacy);
        Repo repo(c.kind, metadata(c.versions), legacy);
        auto got = repo.latest_loader_version(c.game, c.stable);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.expected)
            << c.game << " stable=" << c.stable << " first=" << (c.versions.empty() ? "" : c.versions[0]);
    }
}

// The server has to be declared first: the variables below take their values from its directory
// and address. Members are destroyed in reverse order, so the environment is put back while the
// server still exists.
class ForgeRepoRequest : public ::testing::Test {
protected:
    qls::test::TestServer server;
    // Set for each test, put back after it.
    platform::test::ScopedEnv cache_{"XDG_CACHE_HOME", (server.temp_dir() / "cache").string()};
    // The two repositories sit under different roots of one server, "/forge" here and
    // "/neo/releases" below. The paths passed to put() have to start with the same roots.
    platform::test::ScopedEnv forge_{"QLS_FORGE_MAVEN_URL", server.url("/forge")};
    platform::test::ScopedEnv neoforge_{"QLS_NEOFORGE_MAVEN_URL", server.url("/neo/releases")};
};

TEST_F(ForgeRepoRequest, ForgeDocumentIsReadFromTheRepository) {
    server.put("forge/net/minecraftforge/forge/maven-metadata.xml", metadata({"1.20.1-47.1.3"}));
    auto repo = Repo::request(LoaderKind::Forge);
    ASSERT_TRUE(repo);
    EXPECT_FALSE(repo->neoforge());
    // A Forge repository has one document, so the second one is absent, not empty.
    EXPECT_FALSE(repo->legacy_text());
    EXPECT_EQ(all_versions(*repo), std::vector<std::string>{"1.20.1-47.1.3"});
}

TEST_F(ForgeRepoRequest, NeoForgeReadsBothDocuments) {
    server.put("neo/releases/net/neoforged/neoforge/maven-metadata.xml", metadata({"21.0.1"}));
    server.put("neo/releases/net/neoforged/forge/maven-metadata.xml", metadata({"47.1.82"}));
    auto repo = Repo::request(LoaderKind::NeoForge);
    ASSERT_TRUE(repo);
    EXPECT_TRUE(repo->neoforge());
    EXPECT_EQ(all_versions(*repo), (std::vector<std::string>{"21.0.1", "47.1.82"}));
}

// For Forge nothing is on the server. For NeoForge the first document is there and the second is
// missing, and that one gap must fail the whole request instead of giving a repository with half
// its versions.
TEST_F(ForgeRepoRequest, AMissingDocumentIsADownloadErrorAndNoPartialRepository) {
    server.put("neo/releases/net/neoforged/neoforge/maven-metadata.xml", metadata({"21.0.1"}));
    for (LoaderKind kind : {LoaderKind::Forge, LoaderKind::NeoForge}) {
        auto repo = Repo::request(kind);
        ASSERT_FALSE(repo);
        const base::Error* base = repo.error().base_error();
        ASSERT_TRUE(base);
        const auto* download = base->get_if<base::Download>();
        ASSERT_TRUE(download);
        // The errors are indexes into the batch's entries. There is one in both rounds, although
        // the NeoForge batch also holds an entry that succeeded.
        ASSERT_EQ(download->batch.errors.size(), 1u);
        const auto& failed = std::get<download::EntryError>(download->batch.entries[download->batch.errors[0]]);
        const auto* status = failed.kind.get_if<download::EntryErrorKind::InvalidStatus>();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->status, 404);
        EXPECT_NE(failed.core.url.find("forge/maven-metadata.xml"), std::string::npos);
    }
}

TEST_F(ForgeRepoRequest, ADocumentThatIsNotUtf8IsAnInternalError) {
    // The byte 0xff cannot occur in UTF-8 at any position. The download itself succeeds, so the
    // error has to be the internal one and not a download error.
    server.put("forge/net/minecraftforge/forge/maven-metadata.xml", "<metadata>\xff</metadata>");
    auto repo = Repo::request(LoaderKind::Forge);
    ASSERT_FALSE(repo);
    const base::Error* base = repo.error().base_error();
    ASSERT_TRUE(base);
    const auto* internal = base->get_if<base::Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_data);
    EXPECT_EQ(internal->error.text(), "stream did not contain valid UTF-8");
    EXPECT_NE(internal->origin.find("quillstone-cache"), std::string::npos);
}

// A document one byte over what a reply read whole may have.
std::string oversized_metadata() {
    std::string doc = metadata({"1.20.1-47.1.3"});
    // The padding is spaces after the closing tag, so the document stays well formed and its size
    // is the one reason to refuse it.
    doc.resize(http::max_reply_size + 1, ' ');
    return doc;
}

// The entry error of a failed request that names `path`.
const download::EntryError* failed_entry(const expected<Repo, Error>& repo, std::string_view path) {
    // Success, an error that is not a base error, another kind of base error and a batch without a
    // matching address all give null. A non-null result points into the repository's error, so
    // that object must outlive it.
    if (repo) return nullptr;
    const base::Error* base = repo.error().base_error();
    const auto* download = base ? base->get_if<base::Download>() : nullptr;
    if (!download) return nullptr;
    for (std::size_t i : download->batch.errors) {
        const auto& failed = std::get<download::EntryError>(download->batch.entries[i]);
        // Comparing the end of the address with a path that starts with '/' tells the documents
        // apart: "/forge/maven-metadata.xml" is not the end of an address for
        // "neoforge/maven-metadata.xml".
        if (failed.core.url.ends_with(path)) return &failed;
    }
    return nullptr;
}

// Any other kind of failure gives an empty text, which then shows up as a mismatch in the
// comparison.
std::string internal_text(const download::EntryError& failed) {
    const auto* internal = failed.kind.get_if<download::EntryErrorKind::Internal>();
    return internal ? internal->error.text() : "";
}

std::uintmax_t largest_cached_file(const std::filesystem::path& cache) {
    std::uintmax_t largest = 0;
    // The directory iterator throws on a missing directory, so a cache that was never created is
    // answered with 0 first.
    if (!std::filesystem::exists(cache)) return 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(cache))
        if (f.is_regular_file()) largest = std::max(largest, f.file_size());
    return largest;
}

const std::string kTooLarge = "error reading response body: larger than the 32 MiB a reply may have";

TEST_F(ForgeRepoRequest, ADocumentOverTheReplyCapIsTheBodyErrorAndIsNotKept) {
    struct Case {
        LoaderKind kind;
        std::string big;  // the oversized document; the others are small
    };
    const std::string forge = "forge/net/minecraftforge/forge/maven-metadata.xml";
    const std::string neo = "neo/releases/net/neoforged/neoforge/maven-metadata.xml";
    const std::string legacy = "neo/releases/net/neoforged/forge/maven-metadata.xml";
    for (const Case& c : {Case{LoaderKind::Forge, forge}, Case{LoaderKind::NeoForge, neo},
                          Case{LoaderKind::NeoForge, legacy}}) {
        SCOPED_TRACE(c.big);
        // Every round writes all three documents again, because the server is shared by the rounds
        // and the previous one left its oversized document there.
        for (const std::string& doc : {forge, neo, legacy}) server.put(doc, metadata({"21.0.1"}));
        server.put(c.big, oversized_metadata());
        auto repo = Repo::request(c.kind);
        // Cuts the first path segment and keeps the slash: "forge/net/..." becomes "/net/...",
        // which the request's address must end with.
        const download::EntryError* failed = failed_entry(repo, c.big.substr(c.big.find('/')));
        ASSERT_TRUE(failed) << (repo ? "no error" : repo.error().base_error() ? "another error" : "not base");
        EXPECT_EQ(internal_text(*failed), kTooLarge);
        // Allows a cut-off or missing file, but no file over the cap.
        EXPECT_LE(largest_cached_file(server.temp_dir() / "cache"), http::max_reply_size);
    }
}

// The failure counts every entry of the request: NeoForge fetches its two documents as one
// batch, and one of them over the cap is one failed entry out of two.
TEST_F(ForgeRepoRequest, ACachedCopyOverTheReplyCapIsNotReadWhole) {
    struct Case {
        LoaderKind kind;
        std::string big;  // kept oversized by a download that had no cap; the others are small
        // Size of the whole batch: one document for Forge, two for NeoForge, whichever of them is
        // oversized.
        std::size_t entries;
    };
    const std::string forge = "forge/net/minecraftforge/forge/maven-metadata.xml";
    const std::string neo = "neo/releases/net/neoforged/neoforge/maven-metadata.xml";
    const std::string legacy = "neo/releases/net/neoforged/forge/maven-metadata.xml";
    for (const Case& c : {Case{LoaderKind::Forge, forge, 1}, Case{LoaderKind::NeoForge, neo, 2},
                          Case{LoaderKind::NeoForge, legacy, 2}}) {
        SCOPED_TRACE(c.big);
        for (const std::string& doc : {forge, neo, legacy}) server.put(doc, metadata({"21.0.1"}));
        server.put(c.big, oversized_metadata());
        // The server then answers "not modified".
        auto entry = download::Entry::new_cached(server.url("/" + c.big));
        // Downloads the big document directly, outside the repository request, to fill the cache
        // with a copy over the cap. The size check below confirms that precondition; without it
        // the test could pass on an ordinary oversized reply.
        ASSERT_TRUE(entry);
        download::NullProgress progress;
        ASSERT_TRUE(std::holds_alternative<download::EntrySuccess>(entry->download(progress)));
        ASSERT_GT(largest_cached_file(server.temp_dir() / "cache"), http::max_reply_size);

        auto repo = Repo::request(c.kind);
        const download::EntryError* failed = failed_entry(repo, c.big.substr(c.big.find('/')));
        ASSERT_TRUE(failed);
        EXPECT_EQ(internal_text(*failed), kTooLarge);
        // The chain of pointers needs no checks here, because a non-null failed entry already
        // proves that the error is a base error holding a download.
        const auto& batch = repo.error().base_error()->get_if<base::Download>()->batch;
        EXPECT_EQ(batch.entries.size(), c.entries);
        EXPECT_EQ(batch.errors.size(), 1u);
        // The cache outlives a round. Left in place, this oversized copy would satisfy the next
        // round's size check even if that round had cached nothing.
        std::filesystem::remove_all(server.temp_dir() / "cache");
    }
}

}  // namespace
}  // namespace qls::forge

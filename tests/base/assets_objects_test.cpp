// The assets step with the index already in place: which version names the index, the
// objects checked once per hash and queued, the legacy plan, and the errors of a missing,
// invalid or unsafe index.
#include "base/assets.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "base/hierarchy.hpp"
#include "install_steps_support.hpp"
#include "json/sha1.hpp"
#include "platform/scratch.hpp"

namespace qls::base {
namespace {

using Lines = std::vector<std::string>;

// Digests of "abc", "abcd" and "abcde".
const std::string kAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string kAbcd = "81fe8bfe87576c3ecb22426f8e57847382917acf";
const std::string kAbcde = "03de6c570bfe24bfc328ccd7ca46b76eadaf4334";

// Each test gets its own scratch directory, installer, event log and download batch. The order of
// the members matters: installer is built from dir.path(), so dir has to be declared first.
struct AssetsObjects : ::testing::Test {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    test::EventLog log;
    // Downloads the step asks for are collected here and not fetched, so a test can count and
    // inspect them.
    download::Batch batch;

    platform::test::ScopedEnv resources_url{"QLS_RESOURCES_URL", "https://store.example/"};

    // Selects `root` as the installer's version and loads it with its parents. The events of that
    // loading go to a log of their own, so `log` holds just those of the assets step. A failed
    // load is reported without stopping the test, since ASSERT cannot be used in a function that
    // returns a value.
    Hierarchy hierarchy(const std::string& root) {
        installer.version = root;
        test::EventLog quiet;
        auto loaded = load_hierarchy(installer, quiet);
        if (!loaded) ADD_FAILURE() << test::origin_of(loaded.error());
        return loaded ? std::move(*loaded) : Hierarchy{};
    }
    // Runs the assets step for one version. Neither `log` nor `batch` is cleared here, so a test
    // that calls it again has to reset them itself or count on what has piled up.
    expected<AssetsResult, Error> step(const std::string& root) {
        return load_assets(installer, log, hierarchy(root), batch);
    }
    // Objects are stored by hash, in a folder named after its first two digits: 81fe... lies at
    // objects/81/81fe...
    std::filesystem::path object(const std::string& hash) const {
        return installer.assets_dir / "objects" / hash.substr(0, 2) / hash;
    }
    // A version naming index `id` by `assets` alone, and that index written in place.
    void indexed(const std::string& id, const std::string& index_members) {
        // The version is called "v" whatever the index, so a test can call this again to point "v"
        // at another index.
        test::write_version(installer, "v", "\"assets\":\"" + id + "\"");
        test::write_file(installer.assets_dir / "indexes" / (id + ".json"), "{" + index_members + "}");
    }
};

// Builds the "objects" member of an index without the braces around it, so that it can follow
// another member such as "virtual":true. Paths are inserted unescaped and must not need JSON
// escaping.
std::string objects(std::initializer_list<std::pair<std::string, std::pair<std::string, int>>> entries) {
    std::string out = "\"objects\":{";
    for (const auto& [path, obj] : entries) {
        // The text still ends in '{' before the first entry, which therefore gets no comma; later
        // entries follow a '}'.
        if (out.back() != '{') out += ",";
        out += "\"" + path + "\":{\"hash\":\"" + obj.first + "\",\"size\":" + std::to_string(obj.second) + "}";
    }
    return out + "}";
}

// Four paths share three hashes. kAbc is missing and is queued once for its two paths, kAbcd is in
// place with its 4 bytes, and the file for kAbcde has 3 bytes instead of 5. That leaves two
// downloads.
TEST_F(AssetsObjects, OneDownloadPerHashAndOnlyForMissingOrWrongSizes) {
    indexed("5", objects({{"a/x.ogg", {kAbc, 3}}, {"b/y.ogg", {kAbc, 3}}, {"ok", {kAbcd, 4}}, {"short", {kAbcde, 5}}}));
    test::write_file(object(kAbcd), "abcd");
    test::write_file(object(kAbcde), "abc");
    auto result = step("v");
    ASSERT_TRUE(result) << test::origin_of(result.error());
    EXPECT_EQ(result->index_id, "5");
    EXPECT_FALSE(result->legacy);
    // The count of 4 is the number of paths in the index, not of distinct hashes, which would be
    // 3.
    EXPECT_EQ(log.lines, (Lines{"AssetsLoading 5", "AssetsLoaded 5 4", "VerifiedAssets 5 4"}));

    ASSERT_EQ(batch.size(), 2u);
    std::map<std::string, download::Entry> queued;
    // Keyed by URL, so the test does not depend on the order of the queue.
    for (const auto& e : batch.entries()) queued.emplace(e.url, e);
    const std::string abc_url = "https://store.example/a9/" + kAbc;
    ASSERT_TRUE(queued.contains(abc_url));
    EXPECT_EQ(queued.at(abc_url).file, object(kAbc));
    EXPECT_EQ(queued.at(abc_url).size, 3u);
    EXPECT_EQ(queued.at(abc_url).sha1, json::parse_sha1_hex(kAbc));
    EXPECT_TRUE(queued.contains("https://store.example/03/" + kAbcde));
}

TEST_F(AssetsObjects, ContentIsComparedOnlyWhenStrict) {
    indexed("5", objects({{"x", {kAbcd, 4}}}));
    // Same length as "abcd" but another digest: the size check alone cannot tell them apart.
    test::write_file(object(kAbcd), "dcba");
    ASSERT_TRUE(step("v"));
    EXPECT_TRUE(batch.empty());
    installer.strict_assets_check = true;
    ASSERT_TRUE(step("v"));
    // The first step left the batch empty, so this one download comes from the strict step.
    EXPECT_EQ(batch.size(), 1u);
}

// Objects are looked up from the objects folder opened once: whatever that folder is on
// disk, each object is judged as its own path would be.
TEST_F(AssetsObjects, TheObjectsFolderAsItIsOnDisk) {
    // The expected outcome of a case: a download queued, the object found in place, or the step
    // failing.
    enum class Want { queued, present, error };
    const std::filesystem::path objects_dir = installer.assets_dir / "objects";
    const std::filesystem::path elsewhere = dir.path() / "elsewhere";
    const struct Case {
        const char* name;
        std::function<void()> arrange;
        Want want;
    } cases[] = {
        {"missing", [] {}, Want::queued},
        {"an empty folder", [&] { std::filesystem::create_directories(objects_dir); }, Want::queued},
        {"holding the object", [&] { test::write_file(object(kAbcd), "abcd"); }, Want::present},
        {"a link to a folder holding it",
         [&] {
             // The link's target is laid out like an objects folder, with the two-digit subfolder
             // below it.
             test::write_file(elsewhere / kAbcd.substr(0, 2) / kAbcd, "abcd");
             std::filesystem::create_directories(installer.assets_dir);
             std::filesystem::create_directory_symlink(elsewhere, objects_dir);
         },
         Want::present},
        {"a file", [&] { test::write_file(objects_dir, "not a folder"); }, Want::error},
    };
    // The index lies outside the objects folder, so clearing that folder between cases leaves it
    // in place.
    indexed("5", objects({{"x", {kAbcd, 4}}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For a symbolic link this removes the link and not what it points to, so the target
        // folder is cleared separately.
        std::filesystem::remove_all(objects_dir);
        std::filesystem::remove_all(elsewhere);
        batch = download::Batch();
        c.arrange();
        // Strict or not, the answer has to be the same: where the object is in place its content
        // is right too.
        for (const bool strict : {false, true}) {
            installer.strict_assets_check = strict;
            auto result = step("v");
            if (c.want == Want::error) {
                ASSERT_FALSE(result);
                // The error names the object's own path, although it is the objects folder that is
                // not a directory.
                EXPECT_EQ(test::origin_of(result.error()), "check file: " + object(kAbcd).string());
                continue;
            }
            ASSERT_TRUE(result) << test::origin_of(result.error());
            EXPECT_EQ(batch.size(), c.want == Want::queued ? 1u : 0u);
            // Otherwise the strict pass would also count the download queued by the first one.
            batch = download::Batch();
        }
    }
}

// Two paths with one hash give two records in the legacy plan but a single download.
TEST_F(AssetsObjects, ALegacyIndexRecordsEveryPath) {
    indexed("legacy", "\"virtual\":true," + objects({{"sound/a.ogg", {kAbc, 3}}, {"sound/b.ogg", {kAbc, 3}}}));
    auto result = step("v");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->legacy);
    EXPECT_EQ(result->legacy->virtual_dir, installer.assets_dir / "virtual" / "legacy");
    EXPECT_FALSE(result->legacy->map_to_resources);
    // Collected by path, so the order of the records does not matter.
    std::map<std::filesystem::path, std::filesystem::path> recorded;
    for (const auto& a : result->legacy->assets) {
        recorded.emplace(a.path, a.object);
        EXPECT_EQ(a.size, 3u);
    }
    EXPECT_EQ(recorded, (std::map<std::filesystem::path, std::filesystem::path>{{"sound/a.ogg", object(kAbc)},
                                                                                {"sound/b.ogg", object(kAbc)}}));
    EXPECT_EQ(batch.size(), 1u);

    // An index without a single object still yields a legacy plan when it is marked
    // "map_to_resources".
    indexed("resources", "\"map_to_resources\":true," + objects({}));
    auto resources = step("v");
    ASSERT_TRUE(resources && resources->legacy);
    EXPECT_TRUE(resources->legacy->map_to_resources);
}

// The same path is accepted in the modern index, where objects are stored by hash, and refused in
// the legacy one, whose plan records the path itself.
TEST_F(AssetsObjects, UnsafeAssetPathsMatterOnlyInALegacyIndex) {
    indexed("modern", objects({{"../../escape", {kAbc, 3}}}));
    EXPECT_TRUE(step("v"));
    indexed("legacy", "\"virtual\":true," + objects({{"../../escape", {kAbc, 3}}}));
    auto refused = step("v");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(test::is_unsafe_path_error(refused.error(), "../../escape"));
}

TEST_F(AssetsObjects, WhichVersionNamesTheIndex) {
    // None: NoAssets and an empty result.
    test::write_version(installer, "bare");
    auto none = step("bare");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->index_id);
    EXPECT_EQ(log.lines, (Lines{"NoAssets"}));

    // The child's `assets` beats the parent's `assetIndex`, and has no download: a missing
    // index is not found, not fetched.
    log.lines.clear();
    // The child may be written before its parent, since nothing is loaded until step() runs.
    test::write_version(installer, "child", R"("inheritsFrom":"parent","assets":"legacy")");
    test::write_version(installer, "parent",
                        R"("assetIndex":{"id":"17","url":"https://h/17.json","size":1,"totalSize":1})");
    auto missing = step("child");
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().get_if<AssetsNotFound>());
    EXPECT_EQ(missing.error().get_if<AssetsNotFound>()->id, "legacy");
    EXPECT_EQ(log.lines, (Lines{"AssetsLoading legacy"}));
    EXPECT_EQ(log.progress, 0u);

    // Within one version `assetIndex` wins over `assets`.
    test::write_version(installer, "both", R"("assets":"legacy","assetIndex":{"id":"17","url":"https://h/17.json",
        "size":2,"totalSize":1})");
    // The file has the 2 bytes its version declares, so the step finds the index and fails on its
    // content. The event with "17" shows which of the two members was used.
    test::write_file(installer.assets_dir / "indexes" / "17.json", "{}");
    log.lines.clear();
    auto both = step("both");
    ASSERT_FALSE(both);  // the index has no "objects"
    EXPECT_EQ(log.lines, (Lines{"AssetsLoading 17"}));
}

TEST_F(AssetsObjects, InvalidAndUnsafeIndexes) {
    // "zz" is not a SHA-1 in hex. The error has to name the index file and, as the JSON path, the
    // member at fault.
    indexed("broken", R"("objects":{"x":{"hash":"zz","size":1}})");
    auto invalid = step("v");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(test::origin_of(invalid.error()), (installer.assets_dir / "indexes" / "broken.json").string());
    EXPECT_EQ(test::source_of(invalid.error()).json_path(), "objects.x.hash");

    // An id becomes part of a file name, so one that climbs out of the folder, holds a separator
    // or is ".." itself must be refused.
    for (const std::string bad : {"../x", "a/b", ".."}) {
        log.lines.clear();
        // No index is written for these ids: an unsafe path error, not AssetsNotFound, shows that
        // the id itself was refused.
        test::write_version(installer, "v", "\"assets\":\"" + bad + "\"");
        auto refused = step("v");
        ASSERT_FALSE(refused) << bad;
        EXPECT_TRUE(test::is_unsafe_path_error(refused.error(), bad)) << bad;
        // The loading event comes before the refusal, so it is logged even for an id that is
        // turned down.
        EXPECT_EQ(log.lines, (Lines{"AssetsLoading " + bad}));
    }
}

}  // namespace
}  // namespace qls::base

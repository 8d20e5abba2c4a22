// The asset index fetched at once from the test server when it is missing or invalid, with
// its progress as events, and a failed fetch reported as a batch of one failed entry.
#include "base/assets.hpp"

#include <gtest/gtest.h>

#include "base/hierarchy.hpp"
#include "install_steps_support.hpp"
#include "support/test_server.hpp"

namespace qls::base {
namespace {

using Lines = std::vector<std::string>;

// Two paths with the same hash and size, so the events count 2 while only one object needs
// downloading.
const std::string kIndex = R"({"objects":{"a":{"hash":"a9993e364706816aba3e25717850c26c9cd0d89d","size":3},)"
                           R"("b":{"hash":"a9993e364706816aba3e25717850c26c9cd0d89d","size":3}}})";

// One server serves the whole suite, while the folder, log and batch are new for each test. A test
// that counts requests therefore has to compare with an earlier count.
struct AssetsIndexDownload : ::testing::Test {
    static inline qls::test::TestServer* server = nullptr;
    static void SetUpTestSuite() {
        server = new qls::test::TestServer();
        server->put("indexes/5.json", kIndex);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    test::ScratchDir dir;
    // Members are initialized in the order declared: the installer needs `dir`, and `index_file`
    // needs the installer. Reordering them would read members not yet constructed.
    Installer installer = test::installer_in(dir.path());
    test::EventLog log;
    download::Batch batch;
    std::filesystem::path index_file = installer.assets_dir / "indexes" / "5.json";

    // Rewrites version `v` with the given index reference and runs the assets step on it. An empty
    // `sha1` leaves the member out, so that the index is then judged without a hash. The batch is
    // not reset between calls.
    expected<AssetsResult, Error> step(const std::string& url, std::size_t size, const std::string& sha1 = {}) {
        test::write_version(installer, "v", R"("assetIndex":{"id":"5","url":")" + url + R"(","size":)" +
                                                std::to_string(size) + (sha1.empty() ? "" : R"(,"sha1":")" + sha1 + "\"") +
                                                R"(,"totalSize":3})");
        installer.version = "v";
        // Loading the hierarchy reports to a log of its own, so `log` holds only the events of the
        // assets step.
        test::EventLog quiet;
        auto hierarchy = load_hierarchy(installer, quiet);
        if (!hierarchy) return unexpected(std::move(hierarchy.error()));
        return load_assets(installer, log, *hierarchy, batch);
    }
};

TEST_F(AssetsIndexDownload, AMissingOrInvalidIndexIsFetchedAtOnce) {
    auto result = step(server->url("/indexes/5.json"), kIndex.size());
    ASSERT_TRUE(result) << test::origin_of(result.error());
    EXPECT_EQ(test::read_file(index_file), kIndex);
    EXPECT_GT(log.progress, 0u);
    EXPECT_EQ(log.lines, (Lines{"AssetsLoading 5", "AssetsLoaded 5 2", "VerifiedAssets 5 2"}));
    EXPECT_EQ(batch.size(), 1u);  // the index's two paths share one object

    // An index of the wrong size is fetched again; a valid one is not.
    test::write_file(index_file, "{}");
    const std::size_t before = server->log_lines().size();
    // The two bytes `{}` on disk do not match the stated size, which costs exactly one more
    // request. The step after it finds the right size and sends none.
    ASSERT_TRUE(step(server->url("/indexes/5.json"), kIndex.size()));
    EXPECT_EQ(test::read_file(index_file), kIndex);
    const std::size_t requests = server->log_lines().size();
    EXPECT_EQ(requests, before + 1);
    ASSERT_TRUE(step(server->url("/indexes/5.json"), kIndex.size()));
    EXPECT_EQ(server->log_lines().size(), requests);
}

TEST_F(AssetsIndexDownload, AFailedFetchIsABatchOfOneFailedEntry) {
    // Nothing was put under this name on the server, so it answers 404.
    const std::string missing = server->url("/indexes/none.json");
    auto not_served = step(missing, 10);
    ASSERT_FALSE(not_served);
    const auto* failed = not_served.error().get_if<Download>();
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->batch.entries.size(), 1u);
    // `errors` holds positions in `entries`; 0 points to the single entry.
    EXPECT_EQ(failed->batch.errors, (std::vector<std::size_t>{0}));
    const auto* entry = std::get_if<download::EntryError>(&failed->batch.entries[0]);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->core.url, missing);
    EXPECT_EQ(entry->core.file, index_file);
    ASSERT_TRUE(entry->kind.get_if<download::EntryErrorKind::InvalidStatus>());
    EXPECT_EQ(entry->kind.get_if<download::EntryErrorKind::InvalidStatus>()->status, 404);
    // The failure ends the step after its first event: nothing is reported as loaded or verified.
    EXPECT_EQ(log.lines, (Lines{"AssetsLoading 5"}));

    // Served, but not the index the version names.
    auto wrong = step(server->url("/indexes/5.json"), kIndex.size(), std::string(40, '0'));
    ASSERT_FALSE(wrong);
    ASSERT_TRUE(wrong.error().get_if<Download>());
    // `kind` refers into the error held by `wrong`, which must outlive it. The stated size is that
    // of the served file, so it is the hash that fails.
    const auto& kind = std::get<download::EntryError>(wrong.error().get_if<Download>()->batch.entries[0]).kind;
    EXPECT_TRUE(kind.get_if<download::EntryErrorKind::InvalidSha1>());
    // A body that fails its check is not left at the index path, where a later step could find it.
    EXPECT_FALSE(std::filesystem::exists(index_file));
}

}  // namespace
}  // namespace qls::base

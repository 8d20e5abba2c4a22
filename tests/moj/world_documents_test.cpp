// Every document of a generated test world reads with the program's own readers: the version
// manifest, each version document it lists (and the local inheriting one), and each asset
// index those documents name; each listed file also has the size and SHA-1 its entry gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "base/asset_index.hpp"
#include "base/check_file.hpp"
#include "base/version_metadata.hpp"
#include "moj/manifest.hpp"
#include "platform/scratch.hpp"

namespace qls::moj {
namespace {

namespace fs = std::filesystem;

// Nothing is fetched from this address. The generator writes it into the documents, and served()
// strips it again to find the files on disk.
constexpr std::string_view kBase = "http://127.0.0.1:1";

class WorldDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string cmd = "python3 " + std::string(QLS_SOURCE_DIR) + "/tests/world/generate.py " +
                                world_.string() + " --base-url " + std::string(kBase) + " --cache " +
                                std::string(QLS_BINARY_DIR) + "/world-cache >/dev/null";
        // A fatal failure in SetUp keeps the test body from running, so a generator that fails is
        // not followed by a trail of missing files.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // The served file behind a URL of the world.
    fs::path served(const std::string& url) const {
        EXPECT_TRUE(url.starts_with(kBase)) << url;
        // The extra 1 skips the slash after the base: base plus "/a/b.json" becomes www/a/b.json.
        // Keeping the slash would make the right side an absolute path, which replaces the left
        // one.
        return world_ / "www" / url.substr(kBase.size() + 1);
    }

    void expect_listed(const base::FileDownload& d) const {
        // The outer result tells whether the file could be checked, the inner bool whether size
        // and SHA-1 match.
        auto ok = base::check_file(served(d.url), d.size, d.sha1, false);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(*ok) << d.url;
    }

    // Works with any reader that takes a descriptor and returns an expected value. T must be
    // default constructible, since a failed read returns an empty T.
    template <class T, class Read>
    T read(const fs::path& file, Read reader) const {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns T.
        EXPECT_GE(fd, 0) << file;
        auto doc = reader(fd);
        ::close(fd);
        EXPECT_TRUE(doc) << file << ": " << (doc ? "" : doc.error().text());
        return doc ? std::move(*doc) : T{};
    }

    platform::test::ScratchDir dir_;
    fs::path world_ = dir_ / "world";
};

TEST_F(WorldDocuments, EveryDocumentReads) {
    const auto manifest =
        read<MojangManifest>(world_ / "www/mc/game/version_manifest_v2.json", &read_manifest_file);
    ASSERT_FALSE(manifest.versions.empty());
    // Both "latest" ids must lead to an entry in the list, which reading the manifest does not
    // enforce.
    ASSERT_TRUE(manifest.find(manifest.latest.release));
    ASSERT_TRUE(manifest.find(manifest.latest.snapshot));

    std::vector<fs::path> documents;
    for (const MojangManifestVersion& v : manifest.versions) {
        expect_listed(v.download);
        documents.push_back(served(v.download.url));
    }
    // The manifest does not list this local version, so it is read but has no size or SHA-1 to
    // compare with.
    documents.push_back(world_ / "local/versions/27.1-child/27.1-child.json");

    std::set<std::string> indexes;
    for (const fs::path& file : documents) {
        const auto doc = read<base::VersionMetadata>(file, &base::deserialize_version_metadata_file);
        EXPECT_EQ(doc.id + ".json", file.filename().string()) << file;
        // Versions may share an asset index. insert() reports false for a URL already seen, so
        // each index is checked once.
        if (!doc.asset_index || !indexes.insert(doc.asset_index->download.url).second) continue;
        expect_listed(doc.asset_index->download);
        const auto index = read<base::AssetIndex>(served(doc.asset_index->download.url), &base::deserialize_asset_index_file);
        EXPECT_FALSE(index.objects.empty()) << doc.asset_index->id;
    }
    // Guards against a world whose versions all share one index or name none, where the loop would
    // prove little.
    EXPECT_GE(indexes.size(), 2u);
}

}  // namespace
}  // namespace qls::moj

// The client jar: the root version's jar, checked against the first client download of the
// hierarchy, queued when missing or invalid, or required when nothing can download it.
#include "base/hierarchy.hpp"

#include <gtest/gtest.h>

#include "install_steps_support.hpp"
#include "json/sha1.hpp"

namespace qls::base {
namespace {

using Lines = std::vector<std::string>;

// The length, 16 bytes, is the size the version documents announce, so changing this text means
// changing the digest below as well.
constexpr std::string_view kJar = "client jar bytes";
// SHA-1 of kJar.
const std::string kJarSha1 = "38b2d812313f5e556cc13853aadd87c2fbf09c3b";

// GoogleTest builds a new fixture for each test, so directory, log and batch start fresh. The
// directory is declared before the installer because the installer's initializer uses its path.
struct HierarchyClient : ::testing::Test {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    test::EventLog log;
    download::Batch batch;

    // Loads with a log of its own, so `log` holds only the events of load_client. A failed load is
    // recorded without ending the test, since a fatal assertion cannot be used in a function that
    // returns a value, and an empty hierarchy is returned.
    Hierarchy hierarchy(const std::string& root) {
        installer.version = root;
        test::EventLog quiet;
        auto loaded = load_hierarchy(installer, quiet);
        if (!loaded) ADD_FAILURE() << test::origin_of(loaded.error());
        return loaded ? std::move(*loaded) : Hierarchy{};
    }
    // A bare JSON member without outer braces, to be placed inside the document that write_version
    // makes.
    std::string client_download(std::string_view sha1) const {
        return R"("downloads":{"client":{"url":"https://example.invalid/client.jar","size":)" +
               std::to_string(kJar.size()) + R"(,"sha1":")" + std::string(sha1) + R"("}})";
    }
};

// Only the parent describes a client download, but the file it is checked against and queued for
// is the root's own loader.jar.
TEST_F(HierarchyClient, TheParentsDownloadIsCheckedAgainstTheRootsJar) {
    test::write_version(installer, "loader", R"("inheritsFrom":"1.20.1")");
    test::write_version(installer, "1.20.1", client_download(kJarSha1));
    const auto h = hierarchy("loader");
    auto jar = load_client(installer, log, h, batch);
    ASSERT_TRUE(jar);
    EXPECT_EQ(*jar, installer.versions_dir / "loader" / "loader.jar");
    ASSERT_EQ(batch.size(), 1u);
    const download::Entry& entry = batch.entries()[0];
    EXPECT_EQ(entry.url, "https://example.invalid/client.jar");
    EXPECT_EQ(entry.file, *jar);
    EXPECT_EQ(entry.size, kJar.size());
    EXPECT_EQ(entry.sha1, json::parse_sha1_hex(kJarSha1));
    EXPECT_EQ(log.lines, (Lines{"LoadClient", "LoadedClient loader.jar"}));
}

TEST_F(HierarchyClient, AnExistingJarIsComparedBySha1OnlyWhenStrict) {
    // Right size, content that does not match the digest.
    test::write_version(installer, "1.20.1", client_download(kJarSha1));
    // Sixteen bytes of 'x' match the announced size but not the digest, so only the strict check
    // can tell them apart.
    test::write_file(installer.versions_dir / "1.20.1" / "1.20.1.jar", std::string(kJar.size(), 'x'));
    const auto h = hierarchy("1.20.1");
    ASSERT_TRUE(load_client(installer, log, h, batch));
    EXPECT_TRUE(batch.empty());
    installer.strict_libraries_check = true;
    // The same batch was still empty after the first call, so its one entry comes from this one.
    ASSERT_TRUE(load_client(installer, log, h, batch));
    EXPECT_EQ(batch.size(), 1u);

    // The right content passes the strict check.
    download::Batch good;
    test::write_file(installer.versions_dir / "1.20.1" / "1.20.1.jar", std::string(kJar));
    ASSERT_TRUE(load_client(installer, log, h, good));
    EXPECT_TRUE(good.empty());

    // Another size is queued whatever the switch.
    download::Batch other;
    installer.strict_libraries_check = false;
    test::write_file(installer.versions_dir / "1.20.1" / "1.20.1.jar", "short");
    ASSERT_TRUE(load_client(installer, log, h, other));
    EXPECT_EQ(other.size(), 1u);
}

// With no download to fall back on, a missing jar is an error and LoadedClient is not sent. A jar
// put there by hand is accepted with any content, as there is no size or digest to compare.
TEST_F(HierarchyClient, WithoutAnyDownloadTheJarMustBeThere) {
    test::write_version(installer, "custom");
    const auto h = hierarchy("custom");
    auto missing = load_client(installer, log, h, batch);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().get_if<ClientNotFound>());
    EXPECT_EQ(log.lines, (Lines{"LoadClient"}));

    test::write_file(installer.versions_dir / "custom" / "custom.jar", "placed by hand");
    auto placed = load_client(installer, log, h, batch);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(batch.empty());
}

TEST_F(HierarchyClient, ModernArgumentsAnywhereInTheHierarchy) {
    test::write_version(installer, "legacy", R"("minecraftArguments":"--username x")");
    test::write_version(installer, "child", R"("inheritsFrom":"modern")");
    test::write_version(installer, "modern", R"("arguments":{"game":[]})");
    EXPECT_FALSE(hierarchy_has_arguments(hierarchy("legacy")));
    // The child has no arguments of its own; the answer comes from its parent.
    EXPECT_TRUE(hierarchy_has_arguments(hierarchy("child")));
}

}  // namespace
}  // namespace qls::base

// Entries of an installer archive written beneath a folder in which links were planted.
#include "forge/extract.hpp"

#include <gtest/gtest.h>

#include <string>

#include "forge_support.hpp"

namespace qls::forge {
namespace {

namespace fs = std::filesystem;
using test::Scratch;

// Links as such are followed; what counts is where the resolved path ends, inside the confined
// folder or outside it.
TEST(ForgeExtract, EntriesLandWhereInsideLinksLeadAndNeverOutside) {
    Scratch scratch;
    test::write_file(scratch / "installer.jar", test::archive_bytes({{"data/client.lzma", "patch"}}));
    const zip::Archive archive = test::open_archive(scratch / "installer.jar");
    const fs::path tmp = scratch / "tmp";
    fs::create_directories(tmp / "real");
    fs::create_directories(scratch / "outside");
    fs::create_directory_symlink("real", tmp / "in");
    // A relative link is resolved from the folder that holds it, so this one leads from tmp to its
    // sibling outside. The next link reaches the same folder by an absolute path.
    fs::create_directory_symlink("../outside", tmp / "out");
    fs::create_directory_symlink(scratch / "outside", tmp / "abs");
    base::ConfinedDir dir(tmp);

    // The link in leads to real, so the entry lands in real/a, and the folder a is made on the
    // way.
    ASSERT_TRUE(extract_installer_entry(archive, scratch / "installer.jar", "data/client.lzma", dir, "in/a/c.lzma"));
    EXPECT_EQ(test::read_file(tmp / "real/a/c.lzma"), "patch");

    // The last path starts through the permitted link but leaves by out, so checking its first
    // part alone would not be enough.
    for (const char* relative : {"out/c.lzma", "abs/x/c.lzma", "in/../out/c.lzma"}) {
        auto refused = extract_installer_entry(archive, scratch / "installer.jar", "data/client.lzma", dir, relative);
        ASSERT_FALSE(refused) << relative;
        const base::Error* error = refused.error().base_error();
        ASSERT_TRUE(error) << relative;
        const auto* internal = error->get_if<base::Internal>();
        ASSERT_TRUE(internal) << relative;
        EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input) << relative << ": " << internal->origin;
    }
    // Not even the folder x of the second path may have been made before the refusal.
    EXPECT_TRUE(fs::is_empty(scratch / "outside"));
}

}  // namespace
}  // namespace qls::forge

/*
 * Runs two steps on real files in a scratch directory: legacy assets are hard linked by name into
 * a virtual tree and, if asked, copied into the game's resources, and a Java runtime gets its
 * symbolic links. Inode numbers tell a link from a copy, since hard links to one file share its
 * inode. Both steps are run twice to show that finished work is accepted. Failures are compared
 * with their full text, which names the operation and its paths.
 */
#include "base/jvm_links.hpp"
#include "base/legacy_assets.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "file_steps_support.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;
using test::origin_of;
using test::read_file;
using test::ScratchDir;
using test::write_file;

// Gives 0 when the file cannot be examined, so two missing files compare equal; one side of a
// comparison should be a file known to exist.
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// `s` must be declared before `a` and `b`, whose files are written inside it during
// initialisation.
struct Store {
    ScratchDir s;
    fs::path a = write_file(s / "assets/objects/aa/aa11", "sound-a");
    fs::path b = write_file(s / "assets/objects/bb/bb22", "lang-b");

    // The sizes 7 and 6 are the real lengths of the two contents. They have to agree, because a
    // later run compares them with the copies in the resources.
    LegacyAssetPlan plan(bool map_to_resources) const {
        LegacyAssetPlan p;
        p.virtual_dir = s / "assets/virtual/legacy";
        p.map_to_resources = map_to_resources;
        // Two paths share one object, as index entries with one hash do.
        p.assets = {{"sound/a.ogg", a, 7}, {"sound/copy/a.ogg", a, 7}, {"lang/en_US.lang", b, 6}};
        return p;
    }
};

TEST(LegacyResources, VirtualTreeOfLinksAndResourcesCopiedOnce) {
    Store st;
    const fs::path mc = st.s / "game";
    ASSERT_TRUE(copy_legacy_resources(mc, st.plan(true)));

    const fs::path virt = st.s / "assets/virtual/legacy";
    EXPECT_EQ(inode(virt / "sound/a.ogg"), inode(st.a));  // a link, no copy
    EXPECT_EQ(inode(virt / "sound/copy/a.ogg"), inode(st.a));
    EXPECT_EQ(inode(virt / "lang/en_US.lang"), inode(st.b));
    EXPECT_EQ(read_file(mc / "resources/sound/copy/a.ogg"), "sound-a");
    EXPECT_EQ(read_file(mc / "resources/lang/en_US.lang"), "lang-b");
    EXPECT_NE(inode(mc / "resources/lang/en_US.lang"), inode(st.b));  // a copy, not the object itself

    // A second run accepts the links and copies only what no longer has the asset's size.
    const ino_t kept = inode(mc / "resources/sound/a.ogg");
    // Nine bytes instead of 6, so this copy is replaced, while sound/a.ogg still has its 7 bytes
    // and keeps its inode.
    write_file(mc / "resources/lang/en_US.lang", "truncated");
    ASSERT_TRUE(copy_legacy_resources(mc, st.plan(true)));
    EXPECT_EQ(inode(mc / "resources/sound/a.ogg"), kept);
    EXPECT_EQ(read_file(mc / "resources/lang/en_US.lang"), "lang-b");
    EXPECT_EQ(inode(virt / "sound/a.ogg"), inode(st.a));
}

TEST(LegacyResources, WithoutResourcesOnlyTheVirtualTreeAndWithoutAPlanNothing) {
    Store st;
    const fs::path mc = st.s / "game";
    ASSERT_TRUE(copy_legacy_resources(mc, st.plan(false)));
    EXPECT_EQ(inode(st.s / "assets/virtual/legacy/lang/en_US.lang"), inode(st.b));
    // Without the copy into resources, not even the game folder is created.
    EXPECT_FALSE(fs::exists(mc));

    ASSERT_TRUE(copy_legacy_resources(st.s / "other", std::optional<LegacyAssetPlan>{}));
    EXPECT_FALSE(fs::exists(st.s / "other"));
}

TEST(LegacyResources, FailuresNameTheOperation) {
    Store st;
    const fs::path mc = st.s / "game";
    LegacyAssetPlan missing = st.plan(true);
    // This object was never written, so the link fails with not_found, wrapped in an Internal
    // error.
    missing.assets = {{"x/gone.ogg", st.s / "assets/objects/cc/cc33", 1}};
    auto no_object = copy_legacy_resources(mc, missing);
    ASSERT_FALSE(no_object);
    EXPECT_EQ(origin_of(no_object.error()), "hard link: " + (st.s / "assets/objects/cc/cc33").string() +
                                                ", to: " + (st.s / "assets/virtual/legacy/x/gone.ogg").string());
    const auto* internal = no_object.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->error.io_kind(), IoKind::not_found);

    // A regular file as parent makes the directory impossible to create. The message names the
    // first asset's folder, not the root of the virtual tree.
    write_file(st.s / "blocked", "a file where a directory belongs");
    LegacyAssetPlan blocked = st.plan(false);
    blocked.virtual_dir = st.s / "blocked/virtual";
    auto no_dir = copy_legacy_resources(mc, blocked);
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(origin_of(no_dir.error()), "create dir: " + (st.s / "blocked/virtual/sound").string());

    // A directory where the resource copy goes has the wrong size and cannot be replaced.
    fs::create_directories(mc / "resources/lang/en_US.lang");
    // The virtual tree is complete by the old path, so it is the copy of the last asset that
    // fails.
    auto no_copy = copy_legacy_resources(mc, st.plan(true));
    ASSERT_FALSE(no_copy);
    EXPECT_EQ(origin_of(no_copy.error()),
              "copy: " + st.b.string() + ", to: " + (mc / "resources/lang/en_US.lang").string());
}

TEST(RuntimeLinks, MadeOnceAndAcceptedAgain) {
    ScratchDir s;
    const fs::path rt = s / "jvm/java-runtime-gamma";
    write_file(rt / "lib/libjli.so", "jli");
    fs::create_directories(rt / "legal");
    // Targets are relative to the folder of the link: from bin, ../lib/libjli.so leads to
    // lib/libjli.so in the runtime. The text is stored as given, and a target may also be a
    // directory.
    const std::vector<JvmLink> links{{rt / "bin/libjli.so", "../lib/libjli.so", {}}, {rt / "legal/java.base", "../lib", {}}};
    // The link step does not create parent folders, as the orphan below shows, so `bin` has to
    // exist first.
    fs::create_directories(rt / "bin");

    ASSERT_TRUE(hard_link_files(std::optional{links}));
    EXPECT_EQ(fs::read_symlink(rt / "bin/libjli.so"), "../lib/libjli.so");
    EXPECT_EQ(read_file(rt / "bin/libjli.so"), "jli");
    EXPECT_TRUE(fs::is_directory(rt / "legal/java.base"));
    EXPECT_TRUE(hard_link_files(std::optional{links}));  // already there
    // No list at all counts as success.
    EXPECT_TRUE(hard_link_files(std::optional<std::vector<JvmLink>>{}));

    const std::optional<std::vector<JvmLink>> orphan = std::vector<JvmLink>{{rt / "no/such/dir/x", "../y", {}}};
    auto failed = hard_link_files(orphan);
    ASSERT_FALSE(failed);
    EXPECT_EQ(origin_of(failed.error()), "hard link: ../y, to: " + (rt / "no/such/dir/x").string());
}

}  // namespace
}  // namespace qls::base

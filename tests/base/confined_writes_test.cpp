// Writers of paths from downloaded documents, in trees where links were planted before:
// what the disk holds now decides where a write lands, and a write that would leave its
// base is the unsafe-path error, while links that stay inside keep working.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/confined_dir.hpp"
#include "base/jvm_links.hpp"
#include "base/legacy_assets.hpp"
#include "base/natives.hpp"
#include "base/path_component.hpp"
#include "file_steps_support.hpp"
#include "zip/zip_builder.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::origin_of;
using test::read_file;
using test::ScratchDir;
using test::write_file;

void expect_unsafe(const Error& error, const std::string& origin) {
    const auto* internal = error.get_if<Internal>();
    ASSERT_TRUE(internal) << "not Internal";
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input) << internal->origin;
    EXPECT_EQ(internal->origin, origin);
}

// A runtime directory after a first list made s, d/s and d/d/s (each to "."), and an
// `outside` directory beside the main directory's tree.
struct PlantedTree {
    ScratchDir s;
    fs::path root = s / "main/jvm/rt";
    fs::path outside = s / "outside";
    PlantedTree() {
        fs::create_directories(root / "d/d");
        fs::create_directories(outside);
        for (const char* at : {"s", "d/s", "d/d/s"}) fs::create_directory_symlink(".", root / at);
    }
    // The second list's link as an older program made it: through the planted links it
    // leaves the runtime, though its text stays inside.
    void plant_escape() const { fs::create_directory_symlink("d/d/s/../s/../s/../../../outside", root / "c"); }
};

TEST(RuntimeLinkTargets, LinksOnDiskAreFollowedBeforeTheList) {
    struct Case {
        const char* what;
        std::vector<TreeLink> links;
        bool real_dir_a;  // a directory "a" on disk where the list has a link
        bool inside;
        bool inside_by_list;  // what the list alone, read as text, says
    };
    const Case cases[] = {
        {"escape through the planted links", {{"c", "d/d/s/../s/../s/../../../outside"}}, false, false, true},
        {"inside through the planted links", {{"c", "d/d/s/../s/../x"}}, false, true, true},
        {"a directory on disk, not the list's link",
         {{"a", "deep/deeper"}, {"q", "a/../../x"}}, true, false, true},
    };
    for (const Case& c : cases) {
        PlantedTree tree;
        if (c.real_dir_a) fs::create_directories(tree.root / "a");
        ConfinedDir dir(tree.root);
        const DiskLinks disk = [&](const std::string& key) { return dir.entry(key); };
        auto checked = check_link_targets(c.links, disk);
        EXPECT_EQ(checked.has_value(), c.inside) << c.what;
        EXPECT_EQ(check_link_targets(c.links).has_value(), c.inside_by_list) << c.what;
    }
}

TEST(RuntimeLinks, AreMadeThroughInsideLinksAndNeverThroughOutsideOnes) {
    PlantedTree tree;
    tree.plant_escape();
    fs::create_directory_symlink("d", tree.root / "in");
    const std::optional<std::vector<JvmLink>> inside = std::vector<JvmLink>{{tree.root / "in/l", "s", tree.root}};
    ASSERT_TRUE(hard_link_files(inside));
    EXPECT_EQ(fs::read_symlink(tree.root / "d/l"), "s");

    const std::optional<std::vector<JvmLink>> through = std::vector<JvmLink>{{tree.root / "c/l", "x", tree.root}};
    auto refused = hard_link_files(through);
    ASSERT_FALSE(refused);
    expect_unsafe(refused.error(), "c/l");
    EXPECT_TRUE(fs::is_empty(tree.outside));
}

TEST(ConfinedDirs, FilesAndDirectoriesAreNeverMadeThroughAnOutsideLink) {
    PlantedTree tree;
    tree.plant_escape();
    ConfinedDir dir(tree.root);
    struct Case {
        const char* path;
        bool file;  // the parent of a file to be downloaded, else a directory
    };
    for (const Case& c : {Case{"c/evil", true}, Case{"c/bin/evil", true}, Case{"c/bin", false}}) {
        if (c.file) {
            auto made = dir.make_parent(c.path);
            ASSERT_FALSE(made) << c.path;
            expect_unsafe(made.error(), c.path);
        } else {
            auto made = dir.make_dirs(c.path);
            ASSERT_FALSE(made) << c.path;
            expect_unsafe(made.error(), c.path);
        }
    }
    auto kept = dir.check_inside("c");
    ASSERT_FALSE(kept);
    expect_unsafe(kept.error(), "c");
    EXPECT_TRUE(fs::is_empty(tree.outside));

    // In-tree links lead where they point.
    ASSERT_TRUE(dir.make_parent("d/s/s/lib/x.so"));
    EXPECT_TRUE(fs::is_directory(tree.root / "d/lib"));
    ASSERT_TRUE(dir.make_dirs("s/d/bin"));
    EXPECT_TRUE(fs::is_directory(tree.root / "d/bin"));
    EXPECT_TRUE(dir.check_inside("d/s/s"));
}

TEST(ExtractNatives, ANativesDirectoryReplacedByALinkOutsideIsRefused) {
    ScratchDir s;
    zip::testing::BuildEntry so;
    so.name = "libgood.so";
    so.data = "good";
    const fs::path jar = write_file(s / "natives.jar", zip::testing::build_zip({so}).bytes);
    std::vector<fs::path> classes{write_file(s / "client.jar", "c")};
    std::vector<fs::path> natives{jar};
    auto dir = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(dir) << origin_of(dir.error());

    fs::create_directories(s / "outside");
    fs::remove_all(*dir);
    fs::create_directory_symlink("../outside", *dir);
    auto again = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_FALSE(again);
    expect_unsafe(again.error(), dir->filename().string());
    EXPECT_TRUE(fs::is_empty(s / "outside"));
}

TEST(LegacyResources, LinksPlantedInTheVirtualTreeOrResourcesAreRefused) {
    struct Case {
        const char* planted;  // the link to outside, beneath the scratch directory
        bool map_to_resources;
    };
    for (const Case& c : {Case{"assets/virtual/legacy/sound", false}, Case{"game/resources/sound", true}}) {
        ScratchDir s;
        const fs::path object = write_file(s / "assets/objects/aa/aa11", "sound-a");
        fs::create_directories(s / "outside");
        fs::create_directories((s / c.planted).parent_path());
        fs::create_directory_symlink(s / "outside", s / c.planted);
        LegacyAssetPlan plan;
        plan.virtual_dir = s / "assets/virtual/legacy";
        plan.map_to_resources = c.map_to_resources;
        plan.assets = {{"sound/a.ogg", object, 7}};
        auto copied = copy_legacy_resources(s / "game", plan);
        ASSERT_FALSE(copied) << c.planted;
        expect_unsafe(copied.error(), "sound");
        EXPECT_TRUE(fs::is_empty(s / "outside")) << c.planted;
    }
}

}  // namespace
}  // namespace qls::base

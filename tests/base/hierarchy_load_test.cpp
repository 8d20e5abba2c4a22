// Reading the version hierarchy from a versions directory: child first through
// inheritsFrom, loops, the one retry of a missing file, unsafe ids and unreadable files.
#include "base/hierarchy.hpp"

#include <gtest/gtest.h>

#include "install_steps_support.hpp"

namespace qls::base {
namespace {

using test::EventLog;
using Lines = std::vector<std::string>;

// Events pile up in `log` over several loads within a test, so a test that compares the whole list
// after a second load clears it first.
struct HierarchyLoad : ::testing::Test {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    EventLog log;

    // The root id is passed through the installer, which keeps the last one given.
    expected<Hierarchy, Error> load(std::string root) {
        installer.version = std::move(root);
        return load_hierarchy(installer, log);
    }
};

TEST_F(HierarchyLoad, ChildFirstUpToTheVersionWithoutParent) {
    test::write_version(installer, "loader", R"("inheritsFrom":"1.20.1","mainClass":"loader.Main")");
    test::write_version(installer, "1.20.1", R"("inheritsFrom":"base","mainClass":"game.Main")");
    test::write_version(installer, "base");
    // A sibling whose name is a prefix must not be read in place of the id with dots.
    test::write_file(installer.versions_dir / "1.20" / "1.20.json", "not json");

    auto hierarchy = load("loader");
    ASSERT_TRUE(hierarchy) << test::origin_of(hierarchy.error());
    ASSERT_EQ(hierarchy->size(), 3u);
    EXPECT_EQ((*hierarchy)[1].id, "1.20.1");
    EXPECT_EQ((*hierarchy)[1].dir, installer.versions_dir / "1.20.1");
    EXPECT_EQ((*hierarchy)[1].metadata.inherits_from, "base");
    // Both "loader" and "1.20.1" name a main class; the one nearest the root version wins.
    EXPECT_EQ(hierarchy_main_class(*hierarchy), "loader.Main");
    // Each version is announced and completed before its parent is started, and the closing event
    // lists the ids child first.
    EXPECT_EQ(log.lines, (Lines{"LoadHierarchy loader", "LoadVersion loader", "LoadedVersion loader",
                                "LoadVersion 1.20.1", "LoadedVersion 1.20.1", "LoadVersion base", "LoadedVersion base",
                                "LoadedHierarchy loader,1.20.1,base"}));
}

// The id asked for locates the directory and file and stays the entry's id. The document's
// differing id is kept in the metadata without being an error.
TEST_F(HierarchyLoad, TheFileNameIsTheIdNotTheDocumentsOwnId) {
    test::write_file(installer.versions_dir / "mine" / "mine.json", R"({"id":"something-else"})");
    auto hierarchy = load("mine");
    ASSERT_TRUE(hierarchy);
    EXPECT_EQ(hierarchy->front().id, "mine");
    EXPECT_EQ(hierarchy->front().metadata.id, "something-else");
}

// The repeated id is caught before it is loaded again: there is no second LoadVersion in either
// log. For A, B, A the error names A, the id met twice, not B, whose document pointed back to it.
TEST_F(HierarchyLoad, AnIdMetTwiceIsALoop) {
    test::write_version(installer, "self", R"("inheritsFrom":"self")");
    auto self = load("self");
    ASSERT_FALSE(self);
    ASSERT_TRUE(self.error().get_if<HierarchyLoop>());
    EXPECT_EQ(self.error().get_if<HierarchyLoop>()->version, "self");
    EXPECT_EQ(log.lines, (Lines{"LoadHierarchy self", "LoadVersion self", "LoadedVersion self"}));

    log.lines.clear();
    test::write_version(installer, "A", R"("inheritsFrom":"B")");
    test::write_version(installer, "B", R"("inheritsFrom":"A")");
    auto cycle = load("A");
    ASSERT_FALSE(cycle);
    ASSERT_TRUE(cycle.error().get_if<HierarchyLoop>());
    EXPECT_EQ(cycle.error().get_if<HierarchyLoop>()->version, "A");
    EXPECT_EQ(log.lines, (Lines{"LoadHierarchy A", "LoadVersion A", "LoadedVersion A", "LoadVersion B",
                                "LoadedVersion B"}));
}

// An empty root is a version not found, without even LoadHierarchy. An empty parent id is treated
// differently: it is an unsafe path error, as a later test shows.
TEST_F(HierarchyLoad, AnEmptyRootIsNotFoundBeforeAnyEvent) {
    auto none = load("");
    ASSERT_FALSE(none);
    ASSERT_TRUE(none.error().get_if<VersionNotFound>());
    EXPECT_EQ(none.error().get_if<VersionNotFound>()->version, "");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(HierarchyLoad, AMissingFileIsOfferedOnceToTheHandler) {
    test::write_version(installer, "child", R"("inheritsFrom":"parent")");
    const auto parent_file = installer.versions_dir / "parent" / "parent.json";

    // Not asked again: not found.
    auto refused = load("child");
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().get_if<VersionNotFound>());
    EXPECT_EQ(refused.error().get_if<VersionNotFound>()->version, "parent");
    EXPECT_EQ(log.lines, (Lines{"LoadHierarchy child", "LoadVersion child", "LoadedVersion child",
                                "LoadVersion parent", "NeedVersion parent"}));

    // Asked again without the file: still not found, and no second offer.
    log.lines.clear();
    int offers = 0;
    // The hook sees every event, so it picks out NeedVersion. Setting retry writes through to the
    // loader, which looks for the file once more.
    log.hook = [&](const Event& e) {
        if (auto* need = std::get_if<NeedVersion>(&e)) {
            ++offers;
            EXPECT_EQ(need->file, parent_file);
            need->retry = true;
        }
    };
    auto still = load("child");
    ASSERT_FALSE(still);
    ASSERT_TRUE(still.error().get_if<VersionNotFound>());
    // The handler would agree each time, so a count of 1 shows that the loader itself limits the
    // retries.
    EXPECT_EQ(offers, 1);

    // The handler provides the file: loading goes on without a second LoadVersion.
    log.lines.clear();
    log.hook = [&](const Event& e) {
        if (auto* need = std::get_if<NeedVersion>(&e)) {
            // The file has to exist before the hook returns, because the second look comes right
            // after it.
            test::write_version(installer, std::string(need->version));
            need->retry = true;
        }
    };
    auto fetched = load("child");
    ASSERT_TRUE(fetched) << test::origin_of(fetched.error());
    EXPECT_EQ(fetched->size(), 2u);
    EXPECT_EQ(log.lines, (Lines{"LoadHierarchy child", "LoadVersion child", "LoadedVersion child",
                                "LoadVersion parent", "NeedVersion parent", "LoadedVersion parent",
                                "LoadedHierarchy child,parent"}));
}

TEST_F(HierarchyLoad, IdsThatAreNotOnePathComponentAreRefused) {
    // An escaping parent would be read from outside the versions directory.
    test::write_file(dir / "x" / "x.json", R"({"id":"x"})");
    // The length 3 is needed for the last id: built from the literal alone, the string would end
    // at the NUL and become the valid id "a".
    for (const std::string& bad : std::vector<std::string>{"../x", "a/b", "..", ".", "a\\b", std::string("a\0b", 3)}) {
        log.lines.clear();
        auto root = load(bad);
        ASSERT_FALSE(root) << bad;
        EXPECT_TRUE(test::is_unsafe_path_error(root.error(), bad)) << bad << ": " << test::origin_of(root.error());
        // The refusal comes after LoadHierarchy but before LoadVersion, so no file is looked up
        // for such an id.
        EXPECT_EQ(log.lines, (Lines{"LoadHierarchy " + bad})) << bad;

        // The same id as a parent, named by a document.
        log.lines.clear();
        // Makes the id survive JSON parsing. Left unescaped, a\b would be read as an "a" and a
        // backspace, and a raw NUL is not allowed in a JSON string, so a different error would be
        // tested.
        std::string escaped;
        for (char c : bad) {
            if (c == '\\') escaped += "\\\\";
            else if (c == '\0') escaped += "\\u0000";
            else escaped += c;
        }
        test::write_version(installer, "child", "\"inheritsFrom\":\"" + escaped + "\"");
        auto parent = load("child");
        ASSERT_FALSE(parent) << bad;
        EXPECT_TRUE(test::is_unsafe_path_error(parent.error(), bad)) << bad;
        // The child itself loads; its parent's id is refused before a LoadVersion for it.
        EXPECT_EQ(log.lines.back(), "LoadedVersion child");
    }
    test::write_version(installer, "child", R"("inheritsFrom":"")");
    auto empty_parent = load("child");
    ASSERT_FALSE(empty_parent);
    EXPECT_TRUE(test::is_unsafe_path_error(empty_parent.error(), ""));
}

TEST_F(HierarchyLoad, UnreadableAndInvalidDocumentsAreInternalErrorsOfTheFile) {
    // A library name of two parts is not accepted. The error keeps the file as its origin and the
    // place within the document, libraries[0].name, in its source.
    const auto broken = test::write_version(installer, "broken", R"("libraries":[{"name":"only:two"}])");
    auto invalid = load("broken");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(test::origin_of(invalid.error()), broken.string());
    EXPECT_EQ(test::source_of(invalid.error()).kind(), ErrorKind::json);
    EXPECT_EQ(test::source_of(invalid.error()).json_path(), "libraries[0].name");

    // A file where the version directory should be: the document cannot be opened, though
    // nothing says it is missing.
    test::write_file(installer.versions_dir / "blocked", "a file");
    // The path runs through a regular file, so opening it fails for another reason than a missing
    // file, and the handler must not be asked to provide it.
    const auto blocked = installer.versions_dir / "blocked" / "blocked.json";
    auto denied = load("blocked");
    ASSERT_FALSE(denied);
    EXPECT_EQ(test::origin_of(denied.error()), blocked.string());
    EXPECT_EQ(test::source_of(denied.error()).kind(), ErrorKind::io);
    EXPECT_EQ(log.lines.back(), "LoadVersion blocked");  // no NeedVersion: not a missing file
}

}  // namespace
}  // namespace qls::base

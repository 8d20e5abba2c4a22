/*
 * Exercises hard links, symbolic links, path resolution and the executable mode on real files
 * inside a scratch folder that goes away with each test. The link tests make a link, repeat the
 * call, then try a path that does not exist, so they separate three outcomes: created, already
 * there, and an error. The resolution tests take canonical_path as the reference, and hold the
 * stateful CanonicalPaths to the same answers.
 */
#include "platform/canonical_path.hpp"
#include "platform/file_mode.hpp"
#include "platform/links.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScratchDir;

TEST(HardLink, CreatesThenReportsAlreadyExists) {
    ScratchDir s;
    std::ofstream(s / "object") << "asset";
    auto first = hard_link(s / "object", s / "virtual");
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(*first, LinkResult::created);
    // Two names now lead to one file; a copy would have left the count at 1.
    EXPECT_EQ(std::filesystem::hard_link_count(s / "object"), 2u);

    // An occupied name is a success value, not an error, so callers can tell it from a real
    // failure by the result alone.
    auto again = hard_link(s / "object", s / "virtual");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, LinkResult::already_exists);

    // Any existing file counts, and is left as it was.
    std::ofstream(s / "other") << "other";
    EXPECT_EQ(*hard_link(s / "object", s / "other"), LinkResult::already_exists);
    std::ifstream in(s / "other");
    std::string text;
    in >> text;
    // Would read "asset" had the link replaced the file.
    EXPECT_EQ(text, "other");

    auto missing = hard_link(s / "absent", s / "link");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().io_kind(), IoKind::not_found);
}

TEST(SymbolicLink, KeepsTheRelativeTargetAndReportsAlreadyExists) {
    ScratchDir s;
    std::filesystem::create_directories(s / "rt/legal");
    std::filesystem::create_directories(s / "rt/lib");
    std::ofstream(s / "rt/lib/y") << "y";
    // The target is stored as text and resolved from the link's own folder: "../lib" seen from
    // rt/legal is rt/lib, whatever the working folder is.
    auto made = symbolic_link("../lib", s / "rt/legal/lib");
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(*made, LinkResult::created);
    EXPECT_EQ(std::filesystem::read_symlink(s / "rt/legal/lib"), "../lib");
    EXPECT_TRUE(std::filesystem::exists(s / "rt/legal/lib/y"));  // links a directory

    EXPECT_EQ(*symbolic_link("../lib", s / "rt/legal/lib"), LinkResult::already_exists);
    // A link's target need not exist, so "x" is fine; not_found comes from the absent parent
    // folder.
    auto no_parent = symbolic_link("x", s / "rt/absent/link");
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().io_kind(), IoKind::not_found);
}

TEST(CanonicalPath, ResolvesLinksDotsAndRefusesMissing) {
    ScratchDir s;
    std::filesystem::create_directories(s / "real/sub");
    std::filesystem::create_directory_symlink(s / "real", s / "alias");
    // The temporary folder may itself lie behind a link, so the expected value is built on the
    // resolved scratch path.
    auto real = canonical_path(s.path());
    ASSERT_TRUE(real);
    // alias becomes real, sub/.. cancels out, the dot drops, and the last sub gives real/sub.
    auto got = canonical_path(s / "alias/sub/.././sub");
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, *real / "real/sub");

    auto missing = canonical_path(s / "alias/absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().io_kind(), IoKind::not_found);
}

// Many paths resolved through one CanonicalPaths give what realpath gives each of them, in
// any order: values and errors alike, whatever links stand on the way.
TEST(CanonicalPaths, AnswersAsRealpathDoesForEveryPath) {
    ScratchDir s;
    namespace fs = std::filesystem;
    fs::create_directories(s / "m/libraries/org/a/1.0");
    fs::create_directories(s / "m/libraries/org/b/2.0");
    fs::create_directories(s / "elsewhere/c");
    std::ofstream(s / "m/libraries/org/a/1.0/a.jar") << "a";
    std::ofstream(s / "m/libraries/org/b/2.0/b.jar") << "b";
    std::ofstream(s / "elsewhere/c/c.jar") << "c";
    fs::create_directory_symlink("../../elsewhere", s / "m/libraries/linked");    // relative, to a folder
    fs::create_directory_symlink(s / "m/libraries/org", s / "m/libraries/alias");  // absolute
    fs::create_symlink("1.0/a.jar", s / "m/libraries/org/a/current.jar");         // a file link
    fs::create_symlink("current.jar", s / "m/libraries/org/a/chain.jar");         // a link to a link
    fs::create_symlink("absent.jar", s / "m/libraries/org/a/dangling.jar");
    // Lets a path jump to the root midway and come down again through the whole scratch path.
    fs::create_directory_symlink("/", s / "m/root");
    const fs::path root = s.path();
    const std::vector<fs::path> paths = {
        root / "m/libraries/org/a/1.0/a.jar",
        root / "m/libraries/org/b/2.0/b.jar",
        root / "m/libraries/linked/c/c.jar",
        root / "m/libraries/alias/a/1.0/a.jar",
        root / "m/libraries/org/a/current.jar",
        root / "m/libraries/org/a/chain.jar",
        root / "m/libraries/org/a/dangling.jar",
        root / "m/libraries/org/a/absent.jar",
        root / "m/libraries/org/absent/1.0/x.jar",
        root / "m/libraries/org/a/1.0/a.jar/inside",  // a file used as a folder
        root / "m/libraries/org/a/1.0/../1.0/a.jar",   // dots go to realpath
        root / "m/libraries/org/a/1.0/",               // so does a trailing slash
        root / "m/root" / root.relative_path() / "m/libraries/org/b/2.0/b.jar",
        root / "m/libraries/linked/c",
        "/",
        "m/libraries/org/a/1.0/a.jar",  // relative to the working folder
    };
    // One object serves both rounds, so the second round meets whatever the first left in it.
    CanonicalPaths shared;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Forwards, then backwards: the answer must not depend on what was resolved before.
            const fs::path& path = round == 0 ? paths[i] : paths[paths.size() - 1 - i];
            SCOPED_TRACE(path.native());
            const auto expected_answer = canonical_path(path);
            const auto got = shared.resolve(path);
            // Must stop here on a mismatch: the branches below read a value or an error that both
            // sides need to have.
            ASSERT_EQ(got.has_value(), expected_answer.has_value());
            if (got) {
                // Compared as strings, since path equality would overlook a doubled slash.
                EXPECT_EQ(got->native(), expected_answer->native());
            } else {
                EXPECT_EQ(got.error().text(), expected_answer.error().text());
            }
        }
    }
}

TEST(FileMode, MakeExecutableGivesMode0755) {
    ScratchDir s;
    // A newly written file has no execute bits, so the mode checked below comes from the call.
    std::ofstream(s / "java") << "#!/bin/sh\nexit 0\n";
    ASSERT_TRUE(make_executable(s / "java"));
    EXPECT_EQ(std::filesystem::status(s / "java").permissions(),
              std::filesystem::perms(0755));
    auto missing = make_executable(s / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().io_kind(), IoKind::not_found);
}

}  // namespace
}  // namespace qls::platform

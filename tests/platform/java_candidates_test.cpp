/*
 * Checks the order in which Java programs are looked for and which places are passed over. Each
 * search test builds a tree of dummy files in a scratch folder, moves the working directory there
 * so that relative entries would find something, and compares the resulting list. The last test
 * covers the path comparison by itself.
 */
#include "platform/java_candidates.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScratchDir;
using Paths = std::vector<std::filesystem::path>;

void touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(JavaCandidates, PathThenJavaHomeThenSortedJvmFolder) {
    ScratchDir s;
    touch(s / "p1/java");
    std::filesystem::create_directories(s / "p2/java");  // a directory named java
    touch(s / "p3/java");
    touch(s / "home/bin/java");
    touch(s / "jvm/zulu-17/bin/java");
    touch(s / "jvm/adopt-21/bin/java");
    // A JVM folder without a java file in it adds nothing to the list.
    std::filesystem::create_directories(s / "jvm/broken/bin");
    // The link leads to the same file as home/bin/java, yet both are expected: duplicates are
    // judged by the path's components, not by the file reached.
    std::filesystem::create_directory_symlink(s / "home", s / "jvm/default-java");
    // Bait for the relative PATH entry "cwd", which would resolve here once the working directory
    // changes.
    touch(s / "cwd/java");

    std::string path = (s / "p1").string() + "::cwd:" + (s / "p2").string() + ":" +
                       (s / "p3").string() + ":" + (s / "missing").string();
    // Entries equal by components are probed once: "p1//./" is "p1".
    path += ":" + s.path().string() + "//p1/./";

    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(s.path());
    Paths got = java_candidates(path, (s / "home").string(), s / "jvm");
    // The working directory belongs to the whole process, so it is put back before the scratch
    // folder goes away.
    std::filesystem::current_path(cwd);

    // PATH order is kept, so p1 comes before p3. The JVM folder is sorted by name instead:
    // adopt-21, default-java, zulu-17, whatever order they were created in.
    Paths want = {s / "p1/java", s / "p3/java", s / "home/bin/java",
                  s / "jvm/adopt-21/bin/java", s / "jvm/default-java/bin/java",
                  s / "jvm/zulu-17/bin/java"};
    EXPECT_EQ(got, want);
}

TEST(JavaCandidates, NoEnvironmentAndNoFolderGiveNothing) {
    ScratchDir s;
    // With the working directory set here, a JAVA_HOME of "." would find this file if it were
    // used.
    touch(s / "bin/java");
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(s.path());
    // A relative JAVA_HOME names the working directory's tree: skipped like PATH entries.
    EXPECT_EQ(java_candidates(std::nullopt, ".", s / "none"), Paths{});
    EXPECT_EQ(java_candidates("", "", s / "none"), Paths{});
    std::filesystem::current_path(cwd);
}

// ".." is not folded away, because /usr/lib may be a link and the two paths could then reach
// different files. Letter case and backslashes count as ordinary differences.
TEST(SamePathComponents, IgnoresRepeatedSlashesAndDotsOnly) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"/usr/bin/java", "/usr//bin/./java", true},
        {"/usr/bin/java", "/usr/bin/java/", true},
        {"/usr/bin/java", "usr/bin/java", false},
        {"/usr/lib/../bin/java", "/usr/bin/java", false},
        {"/usr/bin/Java", "/usr/bin/java", false},
        {"/usr/bin\\java", "/usr/bin/java", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_path_components(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace qls::platform

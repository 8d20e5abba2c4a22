/*
 * Covers how a PATH-like string is split, searched and built. Splitting drops entries that are not
 * absolute, and the search is held to the same rule, so it keeps out of the working directory.
 * Joining is the reverse step, which refuses what could not be split again.
 */
#include "platform/path_list.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScopedEnv;
using test::ScratchDir;
using Paths = std::vector<std::filesystem::path>;

TEST(PathEntries, SkipsEmptyAndRelativeEntries) {
    struct Case {
        std::string_view value;
        Paths want;
    } cases[] = {
        {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
        {"", {}},
        {":", {}},
        {"::/usr/bin::", {"/usr/bin"}},
        {".:bin:/opt/x:./y:../z", {"/opt/x"}},
        // No quoting on this platform: quotes are part of a (relative) name.
        {"\"/a:b\":/c", {"/c"}},
        {"/with space/bin", {"/with space/bin"}},
    };
    // The quoted case splits at its colon into "/a and b", neither of which starts with a slash,
    // so /c alone remains.
    for (const auto& c : cases) EXPECT_EQ(path_entries(c.value), c.want) << c.value;
}

TEST(FindInPath, TakesFirstExecutableFileNeverTheWorkingDirectory) {
    ScratchDir scratch;
    for (const char* d : {"a", "b", "c"}) std::filesystem::create_directory(scratch / d);
    auto make = [&](const std::filesystem::path& p, mode_t mode) {
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), mode);
    };
    std::filesystem::create_directory(scratch / "a" / "tool");  // a directory is no program
    make(scratch / "b" / "tool", 0644);                           // not executable
    make(scratch / "c" / "tool", 0755);
    // The leading colon adds an empty entry; the search must then pass over a directory in a and a
    // plain file in b to reach c.
    std::string path = ":" + (scratch / "a").string() + ":" + (scratch / "b").string() + ":" +
                       (scratch / "c").string();
    ScopedEnv env("PATH", path);
    EXPECT_EQ(find_in_path("tool"), scratch / "c" / "tool");
    EXPECT_EQ(find_in_path("absent"), std::filesystem::path());

    // A planted program in the working directory is not found through an empty entry.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(scratch / "c");
    ScopedEnv only_empty("PATH", "::.");
    EXPECT_EQ(find_in_path("tool"), std::filesystem::path());
    // Left before the scratch folder is removed, and so that later tests start where they expect.
    std::filesystem::current_path(cwd);
}

TEST(JoinPathList, JoinsWithColonAndRefusesColonInAnEntry) {
    Paths ok = {"/lib/a.jar", "/lib/b.jar", "client.jar"};
    auto joined = join_path_list(ok);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "/lib/a.jar:/lib/b.jar:client.jar");
    EXPECT_EQ(*join_path_list(Paths{}), "");

    // The second entry would come back as two, /lib/c and d.jar, so the whole list is refused and
    // the error names the entry.
    Paths bad = {"/lib/a.jar", "/lib/c:d.jar"};
    auto refused = join_path_list(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().io_kind(), IoKind::invalid_input);
    EXPECT_NE(refused.error().text().find("/lib/c:d.jar"), std::string::npos);
}

}  // namespace
}  // namespace qls::platform

/*
 * Checks which directories an Installer starts with and how set_main_dir replaces them. The two
 * cases on defaults change HOME inside a death-test child, build installers there and hand one
 * combined verdict to exit_with, whose exit code tells the parent the result. The last case needs
 * no child, because it compares no default directory, only other settings and the directories it
 * has set itself.
 */
#include "base/installer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qls::base {
namespace {

// The default main directory is computed once per process, so each case runs in a fresh
// process of its own (the "threadsafe" death-test style re-runs the test binary).
class InstallerDefaults : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A failed EXPECT inside the child would not count in the parent, so the outcome travels as exit
// code 0 or 1, and the text on standard error names the check that failed.
[[noreturn]] void exit_with(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "mismatch: %s\n", what);
    std::exit(ok ? 0 : 1);
}

TEST_F(InstallerDefaults, WithoutHomeTheDirectoriesAreRelative) {
    EXPECT_EXIT(
        {
            ::unsetenv("HOME");
            const Installer installer("1.20.1");
            exit_with(!default_main_dir().has_value() && installer.version == "1.20.1" &&
                          installer.versions_dir == "versions" && installer.libraries_dir == "libraries" &&
                          installer.assets_dir == "assets" && installer.jvm_dir == "jvm" &&
                          installer.bin_dir == "bin" && installer.mc_dir.empty(),
                      "relative directories and an empty game directory");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(InstallerDefaults, TheDefaultMainDirIsReadOncePerProcess) {
    // Both setenv calls happen in the child, so HOME stays as it was for later tests.
    EXPECT_EXIT(
        {
            ::setenv("HOME", "/home/first", 1);
            const Installer first("");
            ::setenv("HOME", "/home/second", 1);
            const Installer second("");
            exit_with(default_main_dir() == std::filesystem::path("/home/first/.minecraft") &&
                          first.mc_dir == "/home/first/.minecraft" &&
                          second.versions_dir == "/home/first/.minecraft/versions",
                      "the first HOME for every installer");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Installer, DefaultsAndSetMainDir) {
    Installer installer("b1.7.3");
    EXPECT_EQ(installer.jvm_policy, JvmPolicy::SystemThenMojang());
    EXPECT_FALSE(installer.launcher_name || installer.launcher_version);
    EXPECT_FALSE(installer.strict_assets_check || installer.strict_libraries_check || installer.strict_jvm_check);

    installer.set_main_dir("/srv/mc");
    EXPECT_EQ(installer.versions_dir, "/srv/mc/versions");
    EXPECT_EQ(installer.assets_dir, "/srv/mc/assets");
    EXPECT_EQ(installer.libraries_dir, "/srv/mc/libraries");
    EXPECT_EQ(installer.jvm_dir, "/srv/mc/jvm");
    EXPECT_EQ(installer.bin_dir, "/srv/mc/bin");
    EXPECT_EQ(installer.mc_dir, "/srv/mc");
    EXPECT_EQ(installer.version, "b1.7.3");

    // A second call replaces the root instead of extending it: after /srv/mc, "rel" gives
    // rel/versions, not /srv/mc/rel/versions.
    installer.set_main_dir("rel");
    EXPECT_EQ(installer.versions_dir, "rel/versions");
    EXPECT_EQ(installer.mc_dir, "rel");
}

}  // namespace
}  // namespace qls::base

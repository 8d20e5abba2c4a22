/*
 * Creates owner-only directories on a real file system, and plants things at the path that must be
 * refused. Each test has its own scratch directory and checks the path and mode on success or the
 * error's kind on refusal. The umask and TMPDIR belong to the whole process, so they are put back
 * afterwards.
 */
#include "platform/private_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch.hpp"
#include "support/prerequisite.hpp"

namespace qls::platform {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

// Uses lstat, so a symbolic link is measured itself and not its target. A failed lstat gives 0,
// which can't pass for 0700.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(PrivateDir, CreatesOwnerOnlyAndAcceptsItAgain) {
    ScratchDir scratch;
    auto dir = scratch / "fresh";
    // A plain mkdir with 0700 would leave 0500 under this umask. The old value goes back before
    // the assertions, since a failed ASSERT returns at once and later tests would inherit 0277.
    mode_t old_umask = ::umask(0277);  // the mode must not depend on the umask
    auto made = ensure_private_dir(dir);
    ::umask(old_umask);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(*made, dir);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_TRUE(ensure_private_dir(dir));
}

TEST(PrivateDir, RefusesWhatAnotherUserCouldHavePlanted) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch / "mine");
    ::chmod((scratch / "mine").c_str(), 0700);
    // The target is an owner-only directory of the caller's, so only the link itself can cause the
    // refusal.
    std::filesystem::create_directory_symlink(scratch / "mine", scratch / "link-to-mine");
    std::filesystem::create_symlink(scratch / "nowhere", scratch / "dangling");
    std::ofstream(scratch / "plain-file") << "x";
    std::filesystem::create_directory(scratch / "world-writable");
    ::chmod((scratch / "world-writable").c_str(), 0777);
    std::filesystem::create_directory(scratch / "group-writable");
    ::chmod((scratch / "group-writable").c_str(), 0770);

    for (const char* name :
         {"link-to-mine", "dangling", "plain-file", "world-writable", "group-writable"}) {
        auto r = ensure_private_dir(scratch / name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().io_kind(), IoKind::permission_denied) << name;
    }
    // The dangling link was not followed to create its target.
    EXPECT_FALSE(std::filesystem::exists(scratch / "nowhere"));
}

TEST(PrivateDir, RefusesAnotherUsersDirectory) {
    if (::geteuid() != 0) QLS_SKIP_FOR("needs root to give a directory away");
    ScratchDir scratch;
    auto dir = scratch / "theirs";
    std::filesystem::create_directory(dir);
    ::chmod(dir.c_str(), 0700);
    // The mode is already 0700, so the owner is the one thing left to refuse.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    auto r = ensure_private_dir(dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().io_kind(), IoKind::permission_denied);
    EXPECT_NE(r.error().text().find("another user"), std::string::npos);
}

TEST(PrivateDir, TempFolderNameCarriesTheUid) {
    ScratchDir scratch;
    ScopedEnv tmp("TMPDIR", scratch.path().string());
    auto dir = private_temp_dir("quillstone-forge");
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, scratch / ("quillstone-forge-" + std::to_string(::geteuid())));
    EXPECT_EQ(mode_of(*dir), 0700u);

    // A missing parent is an error, not a tree created with default modes.
    ScopedEnv gone("TMPDIR", (scratch / "missing").string());
    auto r = private_temp_dir("x");
    ASSERT_FALSE(r);
    // The missing parent is named by the cause, one level below the returned error.
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->io_kind(), IoKind::not_found);
}

}  // namespace
}  // namespace qls::platform

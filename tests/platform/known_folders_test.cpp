/*
 * Checks how the per-user folders are derived from environment variables, and what is used when
 * these are empty, unset or relative. Each case sets its variables through scoped objects before
 * asking for a folder, so the lookups have to read the environment at call time. The last test
 * goes on to the URL cache folder, which falls back to a directory under the temporary folder.
 */
#include "platform/cache_folder.hpp"
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScopedEnv;
using test::ScratchDir;
using Env = std::optional<std::string>;

// An empty HOME counts as unset: joining onto it would give the relative path ".minecraft".
TEST(KnownFolders, MainDirComesFromHome) {
    struct Case {
        Env home;
        std::optional<std::filesystem::path> want;
    } cases[] = {
        {"/home/ann", "/home/ann/.minecraft"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(default_main_dir(), c.want) << c.home.value_or("<unset>");
    }
}

// A relative XDG_CACHE_HOME is ignored rather than resolved: "relative/cache" with HOME=/home/ann
// gives /home/ann/.cache. With no usable HOME either, there is no answer.
TEST(KnownFolders, CacheDirPrefersAbsoluteXdgThenHome) {
    struct Case {
        Env xdg, home;
        std::optional<std::filesystem::path> want;
    } cases[] = {
        {"/var/cache/ann", "/home/ann", "/var/cache/ann"},
        {"relative/cache", "/home/ann", "/home/ann/.cache"},
        {"", "/home/ann", "/home/ann/.cache"},
        {std::nullopt, "/home/ann", "/home/ann/.cache"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative", "", std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(local_cache_dir(), c.want)
            << c.xdg.value_or("<unset>") << " / " << c.home.value_or("<unset>");
    }
}

TEST(KnownFolders, TempDirFromTmpdirElseSlashTmp) {
    {
        ScopedEnv tmp("TMPDIR", "/scratch");
        EXPECT_EQ(temp_dir(), "/scratch");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        EXPECT_EQ(temp_dir(), "/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", std::nullopt);
        EXPECT_EQ(temp_dir(), "/tmp");
    }
}

TEST(CacheFolder, UsesPerUserCacheElsePrivateTempFolder) {
    ScratchDir scratch;
    // Keeps the fallback folder made below inside the scratch directory instead of the real /tmp.
    ScopedEnv tmp("TMPDIR", scratch.path().string());
    {
        ScopedEnv xdg("XDG_CACHE_HOME", "/var/cache/ann");
        auto dir = url_cache_dir();
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, "/var/cache/ann/quillstone-cache");
    }
    // With both variables unset there is no per-user cache folder, which forces the fallback.
    ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    auto dir = url_cache_dir();
    ASSERT_TRUE(dir) << dir.error().text();
    // The user id in the name keeps users who share one temporary folder apart.
    EXPECT_EQ(*dir, scratch / ("quillstone-cache-" + std::to_string(::geteuid())));
    struct stat st {};
    // lstat does not follow links, so a link sitting at this name would fail the directory check
    // even if it led to a directory.
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may enter: 0700 leaves group and others no permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace qls::platform

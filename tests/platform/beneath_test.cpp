#include "platform/beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bounded_child.hpp"
#include "scratch.hpp"

namespace qls::platform {
namespace {

namespace fs = std::filesystem;
using test::in_bounded_child;
using test::ScratchDir;

// base/ holds the links a runtime list could have left (s, d/s, d/d/s to ".", up to "..",
// abs to an absolute path, in to "d", loop and pool to each other, and chains of 40 and 41
// links ending at d/file: the most the kernel follows in one lookup, and one more); out/ lies
// beside it.
class Beneath : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base_ / "d/d");
        fs::create_directories(s_ / "out");
        std::ofstream(base_ / "d/file") << "inside";
        std::ofstream(s_ / "out/file") << "outside";
        for (const char* at : {"s", "d/s", "d/d/s"}) fs::create_directory_symlink(".", base_ / at);
        fs::create_directory_symlink("..", base_ / "up");
        fs::create_directory_symlink(s_ / "out", base_ / "abs");
        fs::create_directory_symlink("d", base_ / "in");
        fs::create_directory_symlink("d/d/s/../s/../s/../out", base_ / "c");  // reads as d/d/out
        fs::create_symlink("pool", base_ / "loop");
        fs::create_symlink("loop", base_ / "pool");
        for (int count : {40, 41}) {
            const std::string chain = "chain" + std::to_string(count) + "-";
            for (int i = 1; i < count; ++i)
                fs::create_symlink(chain + std::to_string(i + 1), base_ / (chain + std::to_string(i)));
            fs::create_symlink("d/file", base_ / (chain + std::to_string(count)));
        }
        auto opened = open_base_dir(base_, false);
        ASSERT_TRUE(opened) << opened.error();
        fd_ = std::move(*opened);
    }

    ScratchDir s_;
    fs::path base_ = s_ / "base";
    UniqueFd fd_;
};

using Open = expected<UniqueFd, int> (*)(int, const fs::path&, int, mode_t);

TEST_F(Beneath, BothResolutionsFollowLinksOnDiskAndRefuseLeavingTheBase) {
    struct Case {
        const char* path;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {"d/file", 0},
        {"in/file", 0},                        // an in-tree link to a directory
        {"s/s/d/s/s/file", 0},                 // links to "." any number of times
        {"d/../d/file", 0},                    // ".." that stays inside
        {"", 0},                               // the base itself
        {"up/out/file", escapes_base},         // a link to ".."
        {"d/s/../../out/file", escapes_base},  // ".." through a link
        {"abs/file", escapes_base},            // an absolute link
        {"c/file", escapes_base},              // reads as inside, resolves outside
        {"../out/file", escapes_base},
        {"/etc/passwd", escapes_base},
        {"d/missing", ENOENT},
        {"d/file/x", ENOTDIR},
        {"loop/file", ELOOP},                  // two links naming each other
        {"chain40-1", 0},
        {"chain41-1", ELOOP},
    };
    // A resolution that follows a cycle for ever fails here rather than hanging the program.
    in_bounded_child(std::chrono::seconds(10), [&] {
        for (Open open : {Open(&open_beneath), Open(&open_beneath_walk)}) {
            for (const Case& c : cases) {
                auto got = open(fd_.get(), c.path, O_PATH, 0);
                if (c.error == 0) {
                    EXPECT_TRUE(got) << c.path << ": " << got.error();
                } else {
                    ASSERT_FALSE(got) << c.path;
                    EXPECT_EQ(got.error(), c.error) << c.path;
                }
            }
        }
    });
}

TEST_F(Beneath, BothResolutionsCreateOnlyInsideAndNeverThroughALastLink) {
    for (Open open : {Open(&open_beneath), Open(&open_beneath_walk)}) {
        auto made = open(fd_.get(), "in/new", O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_TRUE(made) << made.error();
        EXPECT_TRUE(fs::is_regular_file(base_ / "d/new"));
        fs::remove(base_ / "d/new");

        auto out = open(fd_.get(), "c/new", O_WRONLY | O_CREAT, 0644);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), escapes_base);
        EXPECT_FALSE(fs::exists(s_ / "out/new"));

        // O_NOFOLLOW on the last name holds for a link that stays inside too.
        auto last = open(fd_.get(), "in", O_PATH | O_NOFOLLOW, 0);
        ASSERT_TRUE(last) << last.error();
        struct stat st {};
        ASSERT_EQ(::fstatat(last->get(), "", &st, AT_EMPTY_PATH), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

TEST_F(Beneath, MakingDirectoriesFollowsInsideLinksAndRefusesOutsideOnes) {
    auto made = make_dirs_beneath(fd_.get(), "in/x/y");
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(fs::is_directory(base_ / "d/x/y"));
    ASSERT_TRUE(make_dirs_beneath(fd_.get(), "in/x/y"));  // again: found as it is

    for (const char* path : {"c/x", "up/out/x", "abs/x", "d/s/../../x"}) {
        auto refused = make_dirs_beneath(fd_.get(), path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error(), escapes_base) << path;
    }
    EXPECT_FALSE(fs::exists(s_ / "out/x"));
    EXPECT_FALSE(fs::exists(s_ / "x"));
}

TEST_F(Beneath, ReadingALinkTellsLinksFromOtherFilesAndNothing) {
    auto link = read_link_beneath(fd_.get(), "in/s");
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, std::optional<std::string>("."));
    auto file = read_link_beneath(fd_.get(), "d/file");
    ASSERT_TRUE(file);
    EXPECT_FALSE(*file);
    auto none = read_link_beneath(fd_.get(), "d/none");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), ENOENT);
    // The directory holding the name is resolved beneath the base as well.
    auto outside = read_link_beneath(fd_.get(), "c/file");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), escapes_base);
}

}  // namespace
}  // namespace qls::platform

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
    EXPECT_EQ(std::filesystem::hard_link_count(s / "object"), 2u);

    auto again = hard_link(s / "object", s / "virtual");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, LinkResult::already_exists);

    // Any existing file counts, and is left as it was.
    std::ofstream(s / "other") << "other";
    EXPECT_EQ(*hard_link(s / "object", s / "other"), LinkResult::already_exists);
    std::ifstream in(s / "other");
    std::string text;
    in >> text;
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
    auto made = symbolic_link("../lib", s / "rt/legal/lib");
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(*made, LinkResult::created);
    EXPECT_EQ(std::filesystem::read_symlink(s / "rt/legal/lib"), "../lib");
    EXPECT_TRUE(std::filesystem::exists(s / "rt/legal/lib/y"));  // links a directory

    EXPECT_EQ(*symbolic_link("../lib", s / "rt/legal/lib"), LinkResult::already_exists);
    auto no_parent = symbolic_link("x", s / "rt/absent/link");
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().io_kind(), IoKind::not_found);
}

TEST(CanonicalPath, ResolvesLinksDotsAndRefusesMissing) {
    ScratchDir s;
    std::filesystem::create_directories(s / "real/sub");
    std::filesystem::create_directory_symlink(s / "real", s / "alias");
    auto real = canonical_path(s.path());
    ASSERT_TRUE(real);
    auto got = canonical_path(s / "alias/sub/.././sub");
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, *real / "real/sub");

    auto missing = canonical_path(s / "alias/absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().io_kind(), IoKind::not_found);
}

TEST(FileMode, MakeExecutableGivesMode0755) {
    ScratchDir s;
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

#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScratchDir;

// Each open is a holder of its own, as another process would be.
TEST(FileLock, OneHolderAtATimeUntilItIsDropped) {
    ScratchDir s;
    const auto file = s / "version.lock";
    auto first = FileLock::open(file);
    ASSERT_TRUE(first) << first.error().text();
    auto second = FileLock::open(file);
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->try_lock().value());
    EXPECT_FALSE(second->try_lock().value());
    // Marks made by the holder are seen by the next one.
    ASSERT_TRUE(first->append_mark());
    EXPECT_EQ(second->size().value(), 1u);
    { FileLock dropped = std::move(*first); }
    EXPECT_TRUE(second->try_lock().value());
    auto third = FileLock::open(file);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->try_lock().value());
}

TEST(FileLock, ALinkAtItsNameIsRefused) {
    ScratchDir s;
    std::ofstream(s / "elsewhere") << "kept";
    std::filesystem::create_symlink(s / "elsewhere", s / "linked.lock");
    std::filesystem::create_symlink(s / "missing", s / "dangling.lock");
    for (const char* name : {"linked.lock", "dangling.lock"}) {
        auto lock = FileLock::open(s / name);
        EXPECT_FALSE(lock) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(s / "missing"));
}

}  // namespace
}  // namespace qls::platform

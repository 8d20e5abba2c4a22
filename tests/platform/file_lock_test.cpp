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

// Lookers share the lock with each other, never with a writer; a lock file that is not there
// is not made by a looker.
TEST(FileLock, SharedHoldersExcludeOnlyAnExclusiveOne) {
    ScratchDir s;
    const auto file = s / "version.lock";
    EXPECT_FALSE(FileLock::open_existing(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    auto writer = FileLock::open(file);
    auto reader = FileLock::open_existing(file);
    auto other_reader = FileLock::open_existing(file);
    ASSERT_TRUE(writer && reader && other_reader);
    ASSERT_TRUE(reader->try_lock(LockKind::shared).value());
    EXPECT_TRUE(other_reader->try_lock(LockKind::shared).value());
    EXPECT_FALSE(writer->try_lock(LockKind::exclusive).value());
    { FileLock dropped = std::move(*reader); }
    { FileLock dropped = std::move(*other_reader); }
    ASSERT_TRUE(writer->try_lock(LockKind::exclusive).value());
    auto late_reader = FileLock::open_existing(file);
    ASSERT_TRUE(late_reader);
    EXPECT_FALSE(late_reader->try_lock(LockKind::shared).value());
}

TEST(FileLock, ALinkAtItsNameIsRefused) {
    ScratchDir s;
    std::ofstream(s / "elsewhere") << "kept";
    std::filesystem::create_symlink(s / "elsewhere", s / "linked.lock");
    std::filesystem::create_symlink(s / "missing", s / "dangling.lock");
    for (const char* name : {"linked.lock", "dangling.lock"}) {
        EXPECT_FALSE(FileLock::open(s / name)) << name;
        EXPECT_FALSE(FileLock::open_existing(s / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(s / "missing"));
}

}  // namespace
}  // namespace qls::platform

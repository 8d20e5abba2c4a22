#include "platform/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bounded_child.hpp"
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

// What stands at the lock's name and is no lock file is never written through, followed or
// waited on: the writer's open replaces it with a lock file, and a looker refuses it.
TEST(FileLock, AnythingButALockFileAtItsNameIsReplacedNeverWrittenThrough) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& outside)> plant;
    } cases[] = {
        {"symbolic link", [](auto& at, auto& outside) { fs::create_symlink(outside, at); }},
        {"dangling link", [](auto& at, auto& outside) { fs::create_symlink(outside.string() + "-missing", at); }},
        {"hard link", [](auto& at, auto& outside) { fs::create_hard_link(outside, at); }},
        {"FIFO", [](auto& at, auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"empty folder", [](auto& at, auto&) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir s;
        const auto file = s / "version.lock", outside = s / "elsewhere";
        std::ofstream(outside) << "kept";
        c.plant(file, outside);
        test::in_bounded_child(std::chrono::seconds(10), [&] {
            EXPECT_FALSE(FileLock::open_existing(file));
            auto writer = FileLock::open(file);
            ASSERT_TRUE(writer) << writer.error().text();
            ASSERT_TRUE(writer->try_lock().value());
            ASSERT_TRUE(writer->append_mark());
        });
        const auto st = fs::symlink_status(file);
        EXPECT_TRUE(fs::is_regular_file(st));
        EXPECT_EQ(fs::hard_link_count(file), 1u);
        EXPECT_EQ(fs::file_size(file), 1u);
        std::ifstream in(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
        EXPECT_FALSE(fs::exists(outside.string() + "-missing"));
    }
}

// A folder that holds something is no one's to remove: the open fails and it stays as it was.
TEST(FileLock, AFolderThatIsNotEmptyAtItsNameIsAnError) {
    ScratchDir s;
    const auto file = s / "version.lock";
    std::filesystem::create_directories(file / "inside");
    EXPECT_FALSE(FileLock::open(file));
    EXPECT_TRUE(std::filesystem::exists(file / "inside"));
}

}  // namespace
}  // namespace qls::platform

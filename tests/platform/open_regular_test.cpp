#include "platform/open_regular.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bounded_child.hpp"
#include "scratch.hpp"

namespace qls::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Nothing but a regular file is opened, and none of the opens waits: a FIFO without a writer
// (or, for writing, without a reader) and a device are refused at once.
TEST(OpenRegular, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const struct {
        const char* name;
        std::function<void(const fs::path& at)> plant;
    } cases[] = {
        {"FIFO", [](auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"device", [](auto& at) { fs::create_symlink("/dev/null", at); }},
        {"folder", [](auto& at) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(flags));
            ScratchDir s;
            c.plant(s / "f");
            test::in_bounded_child(std::chrono::seconds(10), [&] {
                auto fd = open_regular(AT_FDCWD, (s / "f").c_str(), flags);
                ASSERT_FALSE(fd);
                if (fd.error() == not_regular_file)
                    EXPECT_EQ(open_regular_error(fd.error()).text(), "not a regular file");
                else
                    EXPECT_EQ(fd.error(), EISDIR);
            });
        }
    }
}

// A regular file is handed over as an ordinary descriptor: reads on it block as usual.
TEST(OpenRegular, ARegularFileIsOpenedBlockingWithItsStatus) {
    ScratchDir s;
    std::ofstream(s / "f") << "bytes";
    struct stat st {};
    auto fd = open_regular(AT_FDCWD, (s / "f").c_str(), O_RDONLY, 0, &st);
    ASSERT_TRUE(fd);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(open_regular(AT_FDCWD, (s / "missing").c_str(), O_RDONLY).error(), ENOENT);
}

}  // namespace
}  // namespace qls::platform

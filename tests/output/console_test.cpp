#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "output/console.hpp"
#include "support/temp_path.hpp"

namespace qls::output {
namespace {

TEST(Console, DescriptorSinkAndInput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    fd_sink(fds[1])->write("first line\nsecond");
    ::close(fds[1]);

    // Skipping a line consumes exactly that line; the rest stays for the next reader.
    auto input = fd_input(fds[0]);
    input->skip_line();
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "second");
    input->skip_line();  // at the end of the input it returns
    ::close(fds[0]);

    // A closed reading end makes writes fail quietly.
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    auto sink = fd_sink(fds[1]);
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    sink->write("lost");
    ::signal(SIGPIPE, old);
    ::close(fds[1]);
}

// Before the process ends on an interrupt, a line left open on standard output is ended; a
// closed one, or none at all, is left as it is.
TEST(ConsoleDeathTest, AnOpenLineIsEndedBeforeTheExit) {
    const struct {
        std::string written, expected;
    } cases[] = {
        {"\r[  ..  ] Downloading -- 402.8 kB/s 57.7% (11/36)", "\r[  ..  ] Downloading -- 402.8 kB/s 57.7% (11/36)\n"},
        {"\r[  OK  ] Downloaded\n", "\r[  OK  ] Downloaded\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = qls::test::temp_template("qls-console-XXXXXX");
        const int fd = ::mkstemp(name.data());
        ASSERT_GE(fd, 0);
        EXPECT_EXIT(
            {
                ::dup2(fd, STDOUT_FILENO);
                if (!c.written.empty()) stdout_sink().write(c.written);
                end_stdout_line_for_exit();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        std::string got(256, '\0');
        const ssize_t n = ::pread(fd, got.data(), got.size(), 0);
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(got, c.expected);
        ::close(fd);
        ::unlink(name.c_str());
    }
}

}  // namespace
}  // namespace qls::output

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "output/console.hpp"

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

}  // namespace
}  // namespace qls::output

#include "platform/child_wait.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/prerequisite.hpp"

namespace qls::platform {
namespace {

using namespace std::chrono_literals;

Command shell(std::string script) {
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", std::move(script)};
    return c;
}

TEST(ChildWait, WakesOnTheFirstChildToEndAndOnOutput) {
    auto slow = Child::spawn(shell("exec sleep 600"));
    // The quick child speaks, then ends, each when the test writes it a line or closes its input.
    Command quick_cmd = shell("read line; echo hi >&2; read line; exit 0");
    quick_cmd.stdin_mode = Stdio::pipe;
    quick_cmd.stderr_mode = Stdio::pipe;
    auto quick = Child::spawn(quick_cmd);
    ASSERT_TRUE(slow && quick);
    UniqueFd slow_exit = exit_descriptor(*slow);
    UniqueFd quick_exit = exit_descriptor(*quick);
    if (!slow_exit || !quick_exit) QLS_SKIP_FOR("no process descriptors on this kernel");

    // Nothing yet: the time runs out with nothing ready.
    const int fds[] = {slow_exit.get(), quick_exit.get(), quick->stderr_pipe().get()};
    auto none = wait_any_readable(fds, 20ms);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (std::vector<bool>{false, false, false}));

    // Each wait ends on its event, long before this limit.
    constexpr auto limit = 120s;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(quick->stdin_pipe().get(), "\n", 1), 1);
    auto output = wait_any_readable(fds, limit);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, (std::vector<bool>{false, false, true}));

    quick->stdin_pipe().reset();
    auto ended = wait_any_readable(std::span<const int>(fds, 2), limit);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, (std::vector<bool>{false, true}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2);
    auto status = quick->try_wait();
    ASSERT_TRUE(status && *status);
    EXPECT_TRUE((*status)->success());
}

}  // namespace
}  // namespace qls::platform

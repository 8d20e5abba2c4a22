#include "platform/child_process.hpp"
#include "platform/interrupt_thread.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qls::platform {
namespace {

// Each case runs in a forked process (a death test) so the handler, the blocked
// signals and the process-wide SIGPIPE setting never reach the test runner.
void serve_then_signal(int sig) {
    auto started = start_interrupt_thread(
        {[](int got) { ::_exit(40 + got); }, [](const AnyError&) { ::_exit(2); }});
    if (!started) ::_exit(3);
    ::kill(::getpid(), sig);  // process-directed, as a terminal's Ctrl-C is
    ::sleep(5);
    ::_exit(4);
}

TEST(InterruptThreadDeathTest, SigintReachesTheHandlerThread) {
    EXPECT_EXIT(serve_then_signal(SIGINT), testing::ExitedWithCode(40 + SIGINT), "");
}

TEST(InterruptThreadDeathTest, SigtermReachesTheHandlerThread) {
    EXPECT_EXIT(serve_then_signal(SIGTERM), testing::ExitedWithCode(40 + SIGTERM), "");
}

void pipe_after_start() {
    if (!start_interrupt_thread({[](int) { ::_exit(5); }, {}})) ::_exit(3);
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(6);
    ::close(fds[0]);
    // Writing to a pipe nobody reads is an error, not the end of the process.
    bool epipe = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
    // Children start with nothing blocked and INT, TERM, PIPE not ignored: the kernel's
    // own account of the exec'd program's signal state says so.
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status"};
    auto run = run_captured(c);
    if (!run) ::_exit(8);
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    std::sscanf(run->out.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored);
    const unsigned long long ours = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) |
                                    (1ull << (SIGPIPE - 1));
    bool child_defaults = blocked == 0 && (ignored & ours) == 0;
    ::_exit(epipe && child_defaults ? 0 : 7);
}

TEST(InterruptThreadDeathTest, SigpipeIgnoredAndChildrenKeepDefaults) {
    EXPECT_EXIT(pipe_after_start(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qls::platform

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

// The terminal closed (SIGHUP) and Ctrl-\ (SIGQUIT) are interrupts too.
TEST(InterruptThreadDeathTest, HangupAndQuitReachTheHandlerThread) {
    for (int sig : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(serve_then_signal(sig), testing::ExitedWithCode(40 + sig), "");
    }
}

// Started with the hang-up ignored (nohup), the process keeps ignoring it, and so do its children.
void hangup_ignored_from_the_start() {
    std::signal(SIGHUP, SIG_IGN);
    if (!start_interrupt_thread({[](int) { ::_exit(5); }, {}})) ::_exit(3);
    ::kill(::getpid(), SIGHUP);
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", "exec grep -E '^SigIgn:' /proc/self/status"};
    auto run = run_captured(c);
    if (!run) ::_exit(8);
    unsigned long long ignored = 0;
    std::sscanf(run->out.c_str(), "SigIgn: %llx", &ignored);
    ::usleep(200 * 1000);  // time for a handler that should not run
    ::_exit(ignored & (1ull << (SIGHUP - 1)) ? 0 : 7);
}

TEST(InterruptThreadDeathTest, AHangupIgnoredFromTheStartStaysIgnored) {
    EXPECT_EXIT(hangup_ignored_from_the_start(), testing::ExitedWithCode(0), "");
}

void pipe_after_start() {
    if (!start_interrupt_thread({[](int) { ::_exit(5); }, {}})) ::_exit(3);
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(6);
    ::close(fds[0]);
    // Writing to a pipe nobody reads is an error, not the end of the process.
    bool epipe = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
    // Children start with nothing blocked and the console signals and PIPE not ignored: the kernel's
    // own account of the exec'd program's signal state says so.
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status"};
    auto run = run_captured(c);
    if (!run) ::_exit(8);
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    std::sscanf(run->out.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored);
    const unsigned long long ours = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1)) |
                                    (1ull << (SIGQUIT - 1)) | (1ull << (SIGPIPE - 1));
    bool child_defaults = blocked == 0 && (ignored & ours) == 0;
    ::_exit(epipe && child_defaults ? 0 : 7);
}

TEST(InterruptThreadDeathTest, SigpipeIgnoredAndChildrenKeepDefaults) {
    EXPECT_EXIT(pipe_after_start(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qls::platform

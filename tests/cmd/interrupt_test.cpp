/*
 * Runs the interrupt handling in child processes, first by calling the handler directly with and
 * without a hook, then by sending real signals to a process with the handler thread running, and
 * expects exit code 0 each time.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "cmd/interrupt.hpp"

namespace qls::cmd {
namespace {

// EXPECT_EXIT matches its pattern against the child's stderr, so the hook leaves its trace there.
void announce_stop() {
    std::fputs("hook ran\n", stderr);
    std::fflush(stderr);
}

TEST(CtrlCDeathTest, RunsTheHookThenExitsWithZero) {
    EXPECT_EXIT(
        {
            set_interrupt_hook(announce_stop);
            ctrl_c_handler();
        },
        ::testing::ExitedWithCode(0), "hook ran");
    EXPECT_EXIT(
        {
            set_interrupt_hook(nullptr);
            ctrl_c_handler();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CtrlCDeathTest, SignalsReachTheHandlerThread) {
    // Exit code 3 sets a thread that failed to start apart from the expected 0.
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                set_interrupt_hook(announce_stop);
                if (!start_ctrl_c_thread()) std::_Exit(3);
                ::kill(::getpid(), sig);
                for (;;) ::pause();  // the main thread never sees the signal
            },
            ::testing::ExitedWithCode(0), "hook ran")
            << sig;
    }
}

}  // namespace
}  // namespace qls::cmd

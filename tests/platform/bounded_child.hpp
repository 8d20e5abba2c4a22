#pragma once
// Test helper: a piece of a test run in a child process with an alarm set, so that code that
// loops for ever fails the test instead of hanging the whole program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>

namespace qls::platform::test {

// Runs `body` in a child process. Its failures are printed by the child and fail the calling
// test, as does a child still running after `limit` (the alarm ends it).
inline void in_bounded_child(std::chrono::seconds limit, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        sigset_t alarm_only;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(static_cast<unsigned>(limit.count()));
        try {
            body();
        } catch (...) {
            ADD_FAILURE() << "an exception left the code run in the child";
        }
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) FAIL() << "lost the child";
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        ADD_FAILURE() << "still running after " << limit.count() << " s: killed";
    else if (WIFSIGNALED(status))
        ADD_FAILURE() << "the child died of signal " << WTERMSIG(status);
    else if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "failed in the child (see above)";
}

}  // namespace qls::platform::test

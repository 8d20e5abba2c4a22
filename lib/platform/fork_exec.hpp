#pragma once
// The spawn of a child that must end with this process: fork and exec, for what posix_spawn
// cannot set up before the exec (the signal the child gets when its parent ends).
#include <sys/types.h>

namespace qls::platform {

// Everything the child does between fork and exec, prepared beforehand: that stretch may use
// async-signal-safe calls only, since other threads of this process may hold locks.
struct ForkPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* working_dir = nullptr;  // none: this process's
    // For each standard stream: the descriptor to put there, or one of these.
    static constexpr int inherit = -1;
    static constexpr int null = -2;
    int stdio[3] = {inherit, inherit, inherit};
    // Descriptors the child keeps open under their own numbers.
    const int* kept = nullptr;
    int kept_count = 0;
    bool own_group = false;
    // The signals set back to their default action.
    const int* defaults = nullptr;
    int defaults_count = 0;
};

// Forks and execs `plan`'s program with an empty signal mask. The child is sent SIGKILL when the
// thread that called this ends (the main thread: when this process ends, however it ends), and
// never runs the program when that thread ended before it could arrange so. Returns 0 and the
// pid, or the errno of the fork or of the child's setup or exec.
int fork_exec(const ForkPlan& plan, pid_t& pid);

}  // namespace qls::platform

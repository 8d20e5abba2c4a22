#include "platform/fork_exec.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qls::platform {
namespace {

// Puts `fd` on standard stream `target`, open across the exec.
bool place(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

bool place_stream(int source, int target) {
    if (source == ForkPlan::inherit) return true;
    if (source != ForkPlan::null) return place(source, target);
    const int fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
    if (fd < 0) return false;
    const bool placed = place(fd, target);
    if (fd != target) ::close(fd);
    return placed;
}

// In the child: sets it up and execs, or reports errno on `report` and ends.
[[noreturn]] void become(const ForkPlan& plan, pid_t parent, int report) {
    bool ok = !plan.own_group || ::setpgid(0, 0) == 0;
    // A parent that ended before the death signal was set sent none: the child must not run.
    if (ok && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ok = false;
    if (ok && ::getppid() != parent) {
        errno = ESRCH;
        ok = false;
    }
    for (int i = 0; ok && i < plan.defaults_count; ++i) ok = ::signal(plan.defaults[i], SIG_DFL) != SIG_ERR;
    for (int i = 0; ok && i < 3; ++i) ok = place_stream(plan.stdio[i], i);
    for (int i = 0; ok && i < plan.kept_count; ++i) ok = ::fcntl(plan.kept[i], F_SETFD, 0) == 0;
    if (ok && plan.working_dir) ok = ::chdir(plan.working_dir) == 0;
    sigset_t none;
    sigemptyset(&none);
    if (ok) ok = ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
    if (ok) ::execve(plan.program, plan.argv, plan.envp);
    const int err = errno;
    while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

int fork_exec(const ForkPlan& plan, pid_t& pid) {
    // Closed by a successful exec: an end of file says the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) become(plan, parent, report[1]);
    const int fork_error = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return fork_error;
    }
    int err = 0;
    ssize_t n;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return err;
    }
    pid = child;
    return 0;
}

}  // namespace qls::platform

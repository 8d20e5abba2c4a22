#include "platform/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/fork_exec.hpp"
#include "platform/pipe_read.hpp"

extern char** environ;

namespace qls::platform {
namespace {

// Owns the spawn attribute and file-action objects for one spawn.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    // Set only after the matching init succeeded, so an early return destroys just what exists.
    bool attr_ok = false;
    bool actions_ok = false;
    ~SpawnSetup() {
        if (attr_ok) posix_spawnattr_destroy(&attr);
        if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    }
};

// Makes the pipe of child stream `target` when `mode` asks for one; `parent_end` receives its
// other end.
int make_pipe(int target, Stdio mode, UniqueFd& parent_end, UniqueFd& child_end) {
    if (mode != Stdio::pipe) return 0;
    int fds[2];
    // O_CLOEXEC: no other child spawned meanwhile inherits these ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    UniqueFd read_end(fds[0]), write_end(fds[1]);
    if (target == 0) {
        parent_end = std::move(write_end);
        child_end = std::move(read_end);
    } else {
        parent_end = std::move(read_end);
        child_end = std::move(write_end);
    }
    return 0;
}

// Sets up child stream `target` as `mode` says.
int add_stream(SpawnSetup& s, int target, Stdio mode, const UniqueFd& child_end) {
    switch (mode) {
        case Stdio::inherit: return 0;
        case Stdio::null:
            return posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null",
                                                    target == 0 ? O_RDONLY : O_WRONLY, 0);
        case Stdio::pipe: return posix_spawn_file_actions_adddup2(&s.actions, child_end.get(), target);
    }
    return EINVAL;
}

// What this process blocks or ignores for itself, which a child starts without: the console
// signals are unblocked by the child's empty mask, these get their default action back.
constexpr int default_signals[] = {SIGINT, SIGTERM, SIGPIPE};

int spawn_posix(const Command& command, const UniqueFd (&child_ends)[3], const char* program, char* const* argv,
                char* const* envp, pid_t& pid) {
    SpawnSetup s;
    if (int rc = posix_spawnattr_init(&s.attr)) return rc;
    s.attr_ok = true;
    if (int rc = posix_spawn_file_actions_init(&s.actions)) return rc;
    s.actions_ok = true;

    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    for (int sig : default_signals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&s.attr, &empty);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (command.own_group) {
        posix_spawnattr_setpgroup(&s.attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&s.attr, flags);

    const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
    for (int i = 0; i < 3; ++i)
        if (int rc = add_stream(s, i, modes[i], child_ends[i])) return rc;
    // A descriptor put onto its own number stays open across the exec.
    for (int fd : command.kept_fds)
        if (int rc = posix_spawn_file_actions_adddup2(&s.actions, fd, fd)) return rc;
    if (command.working_dir)
        if (int rc = posix_spawn_file_actions_addchdir_np(&s.actions, command.working_dir->c_str())) return rc;
    return posix_spawn(&pid, program, &s.actions, &s.attr, argv, envp);
}

int spawn_forked(const Command& command, const UniqueFd (&child_ends)[3], const char* program, char* const* argv,
                 char* const* envp, pid_t& pid) {
    ForkPlan plan;
    plan.program = program;
    plan.argv = argv;
    plan.envp = envp;
    if (command.working_dir) plan.working_dir = command.working_dir->c_str();
    const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
    for (int i = 0; i < 3; ++i)
        plan.stdio[i] = modes[i] == Stdio::pipe   ? child_ends[i].get()
                        : modes[i] == Stdio::null ? ForkPlan::null
                                                  : ForkPlan::inherit;
    plan.kept = command.kept_fds.data();
    plan.kept_count = static_cast<int>(command.kept_fds.size());
    plan.own_group = command.own_group;
    plan.defaults = default_signals;
    plan.defaults_count = static_cast<int>(std::size(default_signals));
    return fork_exec(plan, pid);
}

// Takes the wait status of an ended process: death by SIGKILL (9) gives code 137 and signal 9,
// exit(3) gives code 3 and signal 0.
ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        return ExitStatus{128 + sig, sig};
    }
    return ExitStatus{WEXITSTATUS(wait_status), 0};
}

AnyError spawn_error(int err) { return AnyError::from_errno(err); }

// The running children that lead their own process groups. A pid leaves the list before it
// is reaped, so the group it names can never be another's by the time it is signalled.
struct Groups {
    std::mutex lock;
    std::vector<pid_t> leaders;
};

Groups& groups() {
    static Groups g;
    return g;
}

// waitpid, except that a group leader is first seen to have ended without reaping it, then
// leaves the list and is reaped.
pid_t reap(pid_t pid, int* status, int options, bool grouped) {
    if (!grouped) return ::waitpid(pid, status, options);
    // Zeroed so that si_pid reads 0 when WNOHANG finds the process still running.
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so the pid stays taken until the list has dropped it.
    // Any long wait happens here, before the lock, and so does not hold up the spawn of another
    // group.
    if (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT | (options & WNOHANG)) != 0) return -1;
    if (info.si_pid == 0) return 0;
    Groups& g = groups();
    std::lock_guard guard(g.lock);
    std::erase(g.leaders, pid);
    // The process is known to have ended, so this does not block although the lock is held and
    // WNOHANG is left out.
    return ::waitpid(pid, status, 0);
}

}  // namespace

void end_group_children() {
    Groups& g = groups();
    // Never unlocked: the process is about to end, and no new group may start meanwhile.
    g.lock.lock();
    // The leader itself too: it may have moved to another group, which leaves its own empty.
    for (pid_t pid : g.leaders) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    for (pid_t pid : g.leaders) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    g.leaders.clear();
}

expected<Child, AnyError> Child::spawn(const Command& command) {
    Child child;
    UniqueFd child_ends[3];
    UniqueFd* parent_ends[3] = {&child.stdin_, &child.stdout_, &child.stderr_};
    const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
    for (int i = 0; i < 3; ++i)
        if (int rc = make_pipe(i, modes[i], *parent_ends[i], child_ends[i])) return unexpected(spawn_error(rc));

    // The program is resolved before the change of directory, not after it.
    std::error_code ec;
    std::filesystem::path program =
        command.program.is_absolute() ? command.program : std::filesystem::absolute(command.program, ec);
    if (ec) return unexpected(spawn_error(ec.value()));

    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    if (command.env) {
        envp.reserve(command.env->size() + 1);
        for (const auto& e : *command.env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    std::unique_lock<std::mutex> listed;
    // Spawned and listed at once, so an interrupt never misses a group that has started.
    if (command.own_group) listed = std::unique_lock(groups().lock);
    const auto spawn = command.ends_with_parent ? spawn_forked : spawn_posix;
    int rc = spawn(command, child_ends, program.c_str(), argv.data(), command.env ? envp.data() : environ, pid);
    if (rc != 0) return unexpected(spawn_error(rc));
    if (command.own_group) groups().leaders.push_back(pid);
    child.pid_ = pid;
    child.grouped_ = command.own_group;
    return child;
}

// The source is left with pid_ -1, so its destructor neither kills nor reaps the process now owned
// here.
Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      grouped_(o.grouped_),
      reaped_(o.reaped_),
      status_(o.status_),
      pidfd_(std::move(o.pidfd_)),
      stdin_(std::move(o.stdin_)),
      stdout_(std::move(o.stdout_)),
      stderr_(std::move(o.stderr_)) {}

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // The process held so far is killed and reaped first, or it would be left without an
        // owner.
        drop();
        pid_ = std::exchange(o.pid_, -1);
        grouped_ = o.grouped_;
        reaped_ = o.reaped_;
        status_ = o.status_;
        pidfd_ = std::move(o.pidfd_);
        stdin_ = std::move(o.stdin_);
        stdout_ = std::move(o.stdout_);
        stderr_ = std::move(o.stderr_);
    }
    return *this;
}

Child::~Child() { drop(); }

// The kill comes before the blocking reap, which would otherwise last as long as the child chose
// to run. A pid_ of -1, after a detach or a move, skips both.
void Child::drop() {
    if (pid_ > 0 && !reaped_) {
        (void)kill();
        int st = 0;
        while (reap(pid_, &st, 0, grouped_) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    pid_ = -1;
}

// With pid_ at -1 the destructor leaves the process alone. Pipe ends still held here stay open
// until this Child goes.
void Child::detach() {
    pid_ = -1;
    pidfd_.reset();
}

void Child::finish(int wait_status) {
    reaped_ = true;
    status_ = decode(wait_status);
    pidfd_.reset();
}

expected<std::optional<ExitStatus>, AnyError> Child::try_wait() {
    // After a running child was detached the status is absent, the same answer as while it runs.
    if (reaped_ || pid_ <= 0) return status_;
    int st = 0;
    while (true) {
        pid_t r = reap(pid_, &st, WNOHANG, grouped_);
        if (r == 0) return std::optional<ExitStatus>();
        if (r == pid_) {
            finish(st);
            return status_;
        }
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    }
}

expected<ExitStatus, AnyError> Child::wait() {
    if (reaped_) return *status_;
    if (pid_ <= 0) return unexpected(AnyError::from_errno(ECHILD));
    int st = 0;
    while (reap(pid_, &st, 0, grouped_) < 0)
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    finish(st);
    return *status_;
}

expected<std::optional<ExitStatus>, AnyError> Child::wait_for(std::chrono::milliseconds timeout) {
    // A child that has ended, an error or a missing process is answered here, before a process
    // descriptor is opened.
    auto first = try_wait();
    if (!first || *first || pid_ <= 0) return first;

    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Opened once and kept for later calls until finish or detach closes it. If the kernel
    // refuses, pidfd_ stays empty and the loop sleeps in short steps instead.
    if (!pidfd_) {
        long fd = ::syscall(SYS_pidfd_open, pid_, 0);
        if (fd >= 0) pidfd_.reset(static_cast<int>(fd));
    }
    while (true) {
        // Rounded up, so with 0.4 ms left the wait is 1 ms rather than a 0 that would end it
        // early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // One last look at the deadline still reports a child that ended during the final wait.
        if (left.count() <= 0) return try_wait();
        if (pidfd_) {
            // The descriptor becomes readable when the process ends.
            pollfd p{pidfd_.get(), POLLIN, 0};
            int rc = ::poll(&p, 1, static_cast<int>(left.count()));
            if (rc < 0 && errno != EINTR) return unexpected(AnyError::from_errno(errno));
        } else {
            // Kernels without process descriptors: look again every few milliseconds.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
        auto now = try_wait();
        if (!now || *now) return now;
    }
}

expected<void, AnyError> Child::kill() {
    if (reaped_ || pid_ <= 0) return {};
    // The process is not reaped yet, so its pid cannot have been reused, nor the group that
    // it leads.
    if (grouped_) ::kill(-pid_, SIGKILL);
    // The leader is also signalled by its own pid; ESRCH, no such process, counts as done.
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return unexpected(AnyError::from_errno(errno));
    return {};
}

expected<ExitStatus, AnyError> Child::kill_and_wait() {
    if (auto k = kill(); !k) return unexpected(std::move(k.error()));
    return wait();
}

expected<CapturedRun, AnyError> run_captured(Command command) {
    command.stdin_mode = Stdio::null;
    command.stdout_mode = Stdio::pipe;
    command.stderr_mode = Stdio::pipe;
    auto spawned = Child::spawn(command);
    if (!spawned) return unexpected(std::move(spawned.error()));
    Child& child = *spawned;

    CapturedRun run;
    UniqueFd* fds[2] = {&child.stdout_pipe(), &child.stderr_pipe()};
    std::string* sinks[2] = {&run.out, &run.err};
    char buf[8192];
    // A stream drops out once a read gives 0, its end. A process that inherited a pipe from the
    // child keeps it open, so this loop can outlast the child itself.
    while (*fds[0] || *fds[1]) {
        pollfd p[2];
        nfds_t n = 0;
        // Maps a slot of `p` back to its stream: once standard output is closed, slot 0 holds
        // standard error and which[0] is 1.
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (*fds[i]) {
                p[n] = pollfd{fds[i]->get(), POLLIN, 0};
                which[n++] = i;
            }
        if (::poll(p, n, -1) < 0) {
            if (errno == EINTR) continue;
            return unexpected(AnyError::from_errno(errno));
        }
        for (nfds_t k = 0; k < n; ++k) {
            // poll reports POLLHUP and POLLERR unasked, so any set bit leads to a read, which then
            // yields the remaining data, the end or the error.
            if (p[k].revents == 0) continue;
            int i = which[k];
            auto got = read_some(fds[i]->get(), buf);
            // Returning here drops `spawned`, whose destructor kills and reaps the child.
            if (!got) return unexpected(std::move(got.error()));
            if (*got == 0)
                fds[i]->reset();
            else
                sinks[i]->append(buf, *got);
        }
    }
    auto status = child.wait();
    if (!status) return unexpected(std::move(status.error()));
    run.status = *status;
    return run;
}

}  // namespace qls::platform

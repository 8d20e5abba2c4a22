#pragma once
// Child processes started directly (no shell), with chosen standard streams.
//
// A child starts with an empty signal mask and the default actions for SIGINT, SIGTERM
// and SIGPIPE, whatever this process blocks or ignores for itself. A Child that is
// dropped while its process may still run kills and reaps it, so no zombie is left.
// A Child is not safe to use from two threads at once: callers that share one (the
// running game and the Ctrl-C thread) guard it with their own lock.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

enum class Stdio : unsigned char { inherit, null, pipe };

struct Command {
    // A relative program is taken relative to this process's working directory.
    std::filesystem::path program;
    // The arguments after the program itself, each one argv element.
    std::vector<std::string> args;
    // "NAME=value" entries; absent: this process's environment.
    std::optional<std::vector<std::string>> env;
    // Absent: this process's working directory.
    std::optional<std::filesystem::path> working_dir;
    Stdio stdin_mode = Stdio::inherit;
    Stdio stdout_mode = Stdio::inherit;
    Stdio stderr_mode = Stdio::inherit;
    // The child leads a process group of its own and is known to end_group_children while
    // it runs, so an interrupt of this process ends it together with whatever it started.
    bool own_group = false;
    // The child is killed when this process ends, however it ends (SIGKILL included), and does
    // not start once this process is gone. Spawn such a child from the main thread: the kernel
    // ties it to the spawning thread's end.
    bool ends_with_parent = false;
    // Descriptors of this process that the child keeps open under their own numbers, e.g. a lock
    // file's, whose lock then stays held until the child has ended too.
    std::vector<int> kept_fds;
};

struct ExitStatus {
    // The exit code, or 128 + the signal number when a signal ended the process, so a
    // killed child never reads as success.
    int code = 0;
    // The signal that ended the process; 0 when it exited.
    int signal = 0;
    bool success() const { return code == 0 && signal == 0; }
};

class Child {
public:
    static expected<Child, AnyError> spawn(const Command& command);

    Child(Child&& o) noexcept;
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // The parent's ends of the streams spawned as Stdio::pipe (empty otherwise); callers
    // may move them out.
    UniqueFd& stdin_pipe() { return stdin_; }
    UniqueFd& stdout_pipe() { return stdout_; }
    UniqueFd& stderr_pipe() { return stderr_; }

    // Reaps the process if it has ended, without blocking; absent while it runs.
    expected<std::optional<ExitStatus>, AnyError> try_wait();
    // Blocks until the process ends.
    expected<ExitStatus, AnyError> wait();
    // Blocks at most `timeout`; absent when the process still runs then.
    expected<std::optional<ExitStatus>, AnyError> wait_for(std::chrono::milliseconds timeout);
    // Sends SIGKILL, to the whole group of an `own_group` child (nothing once the process
    // was reaped).
    expected<void, AnyError> kill();
    // SIGKILL, then reaps: the status is 128 + 9 unless the process had ended before.
    expected<ExitStatus, AnyError> kill_and_wait();
    // Gives the process up without killing it; it stays a zombie once it ends, until
    // this process ends (for helpers that outlive their use, like a browser).
    void detach();

private:
    Child() = default;
    void finish(int wait_status);
    void drop();

    pid_t pid_ = -1;
    bool grouped_ = false;
    bool reaped_ = false;
    std::optional<ExitStatus> status_;
    UniqueFd pidfd_;
    UniqueFd stdin_;
    UniqueFd stdout_;
    UniqueFd stderr_;
};

// For the interrupt thread, just before this process ends: kills every running child spawned
// with `own_group` and its process group, and reaps the child, so nothing it started outlives this
// process or writes after it. No such child starts afterwards: a spawn of one then waits
// until the process has ended.
void end_group_children();

// What a finished child wrote to its standard output and error.
struct CapturedRun {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Spawns `command` with standard input from /dev/null and both output streams piped,
// reads both to their end together (neither pipe can fill and stall the child), then
// waits for it.
expected<CapturedRun, AnyError> run_captured(Command command);

}  // namespace qls::platform

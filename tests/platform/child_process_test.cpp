#include "platform/child_process.hpp"
#include "platform/pipe_read.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;

Command shell(std::string script) {
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", std::move(script)};
    return c;
}

// True once `pid` is neither running nor a zombie of ours.
bool reaped(pid_t pid) {
    int st = 0;
    return ::waitpid(pid, &st, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ChildProcess, PipedLinesAndExitCode) {
    Command c = shell("echo one; echo two; printf 'no newline'; exit 3");
    c.stdout_mode = Stdio::pipe;
    auto child = Child::spawn(c);
    ASSERT_TRUE(child) << child.error().text();
    std::string out;
    ASSERT_TRUE(read_to_end(child->stdout_pipe().get(), out));
    EXPECT_EQ(out, "one\ntwo\nno newline");
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(status->signal, 0);
    EXPECT_FALSE(status->success());
    // Asking again gives the same status without a second wait.
    auto again = child->try_wait();
    ASSERT_TRUE(again && *again);
    EXPECT_EQ((*again)->code, 3);
}

TEST(ChildProcess, SignalDeathIs128PlusSignalEvenWhenParentBlocksOrIgnores) {
    // The launcher blocks SIGINT/SIGTERM and ignores SIGPIPE for itself; children must
    // not inherit that.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);

    struct Case {
        const char* script;
        int signal;
    } cases[] = {
        {"kill -TERM $$; sleep 5", SIGTERM},
        {"kill -INT $$; sleep 5", SIGINT},
        {"kill -KILL $$", SIGKILL},
        {"kill -PIPE $$; sleep 5", SIGPIPE},
    };
    for (bool forked : {false, true})
        for (const auto& c : cases) {
            Command command = shell(c.script);
            command.ends_with_parent = forked;
            auto child = Child::spawn(command);
            ASSERT_TRUE(child);
            auto status = child->wait();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->signal, c.signal) << c.script << forked;
            EXPECT_EQ(status->code, 128 + c.signal) << c.script << forked;
            EXPECT_FALSE(status->success());
        }
    std::signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(ChildProcess, TimedOutChildIsKilledAndReaped) {
    auto child = Child::spawn(shell("exec sleep 30"));
    ASSERT_TRUE(child);
    pid_t pid = child->pid();
    auto start = std::chrono::steady_clock::now();
    auto waited = child->wait_for(100ms);
    ASSERT_TRUE(waited);
    EXPECT_FALSE(*waited);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    auto status = child->kill_and_wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 128 + SIGKILL);
    EXPECT_TRUE(reaped(pid));
    EXPECT_TRUE(child->kill());  // killing a reaped child does nothing
}

TEST(ChildProcess, WaitForReturnsAsSoonAsTheChildEnds) {
    auto child = Child::spawn(shell("sleep 0.1; exit 7"));
    ASSERT_TRUE(child);
    // A limit no loaded machine comes near; a wait that ran it out would take half again.
    constexpr auto limit = 120s;
    auto start = std::chrono::steady_clock::now();
    auto waited = child->wait_for(limit);
    ASSERT_TRUE(waited && *waited);
    EXPECT_EQ((*waited)->code, 7);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2);
}

TEST(ChildProcess, DroppedChildLeavesNoZombie) {
    pid_t pid;
    {
        auto child = Child::spawn(shell("exec sleep 30"));
        ASSERT_TRUE(child);
        pid = child->pid();
        auto polled = child->try_wait();
        ASSERT_TRUE(polled);
        EXPECT_FALSE(*polled);
    }
    EXPECT_TRUE(reaped(pid));
}

// Each case for both ways of spawning: posix_spawn, and the fork of a child that ends with
// this process.
TEST(ChildProcess, ArgumentsEnvironmentAndWorkingDirectory) {
    for (bool forked : {false, true}) {
        SCOPED_TRACE(forked);
        ScratchDir s;
        Command c;
        c.ends_with_parent = forked;
        // Relative to this process's directory, although the child starts elsewhere.
        auto cwd = std::filesystem::current_path();
        std::filesystem::current_path("/bin");
        c.program = "sh";
        c.args = {"-c", "pwd; echo \"$FOO|$HOME\"; printf '%s|' \"$@\"", "sh", "a b", "$(id)", ""};
        c.env = std::vector<std::string>{"FOO=bar"};
        c.working_dir = s.path();
        c.stdout_mode = Stdio::pipe;
        auto run = run_captured(c);
        std::filesystem::current_path(cwd);
        ASSERT_TRUE(run) << run.error().text();
        EXPECT_EQ(run->out, s.path().string() + "\nbar|\na b|$(id)||");
        EXPECT_TRUE(run->status.success());
    }
}

TEST(ChildProcess, SpawnFailuresAreErrors) {
    for (bool forked : {false, true}) {
        SCOPED_TRACE(forked);
        ScratchDir s;
        Command missing;
        missing.program = s / "no-such-java";
        missing.ends_with_parent = forked;
        auto r = Child::spawn(missing);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().io_kind(), IoKind::not_found);

        Command bad_dir = shell("true");
        bad_dir.working_dir = s / "absent";
        bad_dir.ends_with_parent = forked;
        auto d = Child::spawn(bad_dir);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().io_kind(), IoKind::not_found);
    }
}

TEST(ChildProcess, CaptureDrainsBothStreamsTogether) {
    // Far more than a pipe holds on each stream, written stderr first: reading only one
    // stream to its end would stall the child.
    auto run = run_captured(
        shell("head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; echo tail >&2; exit 1"));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->status.code, 1);
    EXPECT_EQ(run->out.size(), 200000u);
    EXPECT_EQ(run->err.size(), 300005u);
    EXPECT_EQ(run->err.substr(300000), "tail\n");
}

TEST(ChildProcess, NullStdinAndDiscardedStdout) {
    for (bool forked : {false, true}) {
        SCOPED_TRACE(forked);
        Command c = shell("cat; echo gone");
        c.stdin_mode = Stdio::null;
        c.stdout_mode = Stdio::null;
        c.stderr_mode = Stdio::pipe;
        c.ends_with_parent = forked;
        auto child = Child::spawn(c);
        ASSERT_TRUE(child);
        EXPECT_FALSE(child->stdout_pipe());
        std::string err;
        ASSERT_TRUE(read_to_end(child->stderr_pipe().get(), err));
        EXPECT_EQ(err, "");
        EXPECT_TRUE(child->wait()->success());
    }
}

// A descriptor named to be kept stays open in the child under its own number, though this
// process opened it close-on-exec; the others stay closed.
TEST(ChildProcess, KeptDescriptorsStayOpenInTheChild) {
    for (bool forked : {false, true}) {
        SCOPED_TRACE(forked);
        int kept[2], closed[2];
        ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(closed, O_CLOEXEC), 0);
        Command c = shell("ls /proc/$$/fd");
        c.kept_fds = {kept[1]};
        c.ends_with_parent = forked;
        auto run = run_captured(c);
        for (int fd : {kept[0], kept[1], closed[0], closed[1]}) ::close(fd);
        ASSERT_TRUE(run) << run.error().text();
        std::istringstream listed(run->out);
        std::vector<std::string> fds{std::istream_iterator<std::string>(listed), {}};
        EXPECT_NE(std::find(fds.begin(), fds.end(), std::to_string(kept[1])), fds.end()) << run->out;
        for (int fd : {kept[0], closed[0], closed[1]})
            EXPECT_EQ(std::find(fds.begin(), fds.end(), std::to_string(fd)), fds.end()) << fd << ": " << run->out;
    }
}

TEST(ChildProcess, PipesDoNotLeakIntoOtherChildren) {
    Command first = shell("exec sleep 30");
    first.stdout_mode = Stdio::pipe;
    auto a = Child::spawn(first);
    ASSERT_TRUE(a);
    std::string pipe_id = std::filesystem::read_symlink(
        "/proc/self/fd/" + std::to_string(a->stdout_pipe().get()));

    Command second = shell("exec sleep 30");
    second.stdin_mode = Stdio::null;
    second.stdout_mode = Stdio::null;
    second.stderr_mode = Stdio::null;
    auto b = Child::spawn(second);
    ASSERT_TRUE(b);
    // posix_spawn returns once the program is exec'd: what it holds open is final.
    for (const auto& e : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(b->pid()) + "/fd")) {
        std::error_code ec;
        EXPECT_NE(std::filesystem::read_symlink(e.path(), ec).string(), pipe_id) << e.path();
    }
}

// Dead: gone, or a zombie that runs no more.
bool dead(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// A killed process may take a moment to end on a busy machine: waits for that, within a
// generous bound.
bool ends_soon(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
        if (dead(pid)) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

pid_t pid_written_to(const std::filesystem::path& file) {
    pid_t pid = -1;
    for (int i = 0; i < 2000 && pid <= 0; ++i) {
        std::ifstream(file) >> pid;
        if (pid <= 0) std::this_thread::sleep_for(5ms);
    }
    return pid;
}

// Before this process ends, a child that leads its own group is ended with what it started;
// a child in this process's group is not touched.
TEST(ChildProcessDeathTest, EndingGroupChildrenKillsTheirWholeGroups) {
    ScratchDir s;
    EXPECT_EXIT(
        {
            // The grandchild lets go of the test's streams, which would keep a failed test waiting.
            Command grouped = shell("sleep 600 >/dev/null 2>&1 & echo $! > '" + (s / "grandchild").string() +
                                    "'; exec sleep 600");
            grouped.own_group = true;
            auto leader = Child::spawn(grouped);
            auto plain = Child::spawn(shell("exec sleep 600"));
            if (!leader || !plain) std::_Exit(2);
            const pid_t grandchild = pid_written_to(s / "grandchild");
            if (grandchild <= 0 || ::getpgid(leader->pid()) != leader->pid() ||
                ::getpgid(grandchild) != leader->pid() || ::getpgid(plain->pid()) != ::getpgrp())
                std::_Exit(3);
            end_group_children();
            const bool ended = reaped(leader->pid()) && ends_soon(grandchild);
            const bool spared = !dead(plain->pid());
            ::kill(plain->pid(), SIGKILL);
            ::kill(grandchild, SIGKILL);
            std::_Exit(ended && spared ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child that ends with its parent is killed when the parent is, even by SIGKILL; a plain child
// lives on. The parent is a process forked for the case.
TEST(ChildProcess, AChildThatEndsWithItsParentDiesWithAKilledParent) {
    for (bool ends : {false, true}) {
        SCOPED_TRACE(ends);
        ScratchDir s;
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            Command c = shell("exec sleep 600");
            c.ends_with_parent = ends;
            auto child = Child::spawn(c);
            if (!child) std::_Exit(2);
            std::ofstream(s / "child") << child->pid() << "\n";
            ::kill(::getpid(), SIGKILL);
        }
        const pid_t child = pid_written_to(s / "child");
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_GT(child, 0);
        if (ends) {
            EXPECT_TRUE(ends_soon(child));
        } else {
            std::this_thread::sleep_for(100ms);
            EXPECT_FALSE(dead(child));
        }
        ::kill(child, SIGKILL);
    }
}

TEST(PipeRead, OutputHeldOpenByAGrandchildTimesOut) {
    // The child ends but a background grandchild keeps the pipe open: a reader must be
    // able to stop waiting instead of blocking until the grandchild ends.
    // The grandchild outlives any wait below and is ended by the test (it prints its pid).
    Command c = shell("sleep 600 & echo $!");
    c.stdout_mode = Stdio::pipe;
    c.stderr_mode = Stdio::null;  // so only our pipe is held, not the test runner's
    auto child = Child::spawn(c);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait()->code, 0);
    int fd = child->stdout_pipe().get();
    auto ready = wait_readable(fd, 120s);  // written already: ready at once
    ASSERT_TRUE(ready && *ready);
    char buf[64];
    auto n = read_some(fd, buf);
    ASSERT_TRUE(n);
    const std::string line(buf, *n);
    ASSERT_TRUE(line.ends_with('\n')) << line;
    const pid_t grandchild = static_cast<pid_t>(std::stol(line));
    auto more = wait_readable(fd, 100ms);
    ::kill(grandchild, SIGKILL);
    ASSERT_TRUE(more);
    EXPECT_FALSE(*more);
}

}  // namespace
}  // namespace qls::platform

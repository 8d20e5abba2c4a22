#pragma once
// Runs the built program with a chosen environment, its standard output and error in files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qls::e2e {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int code = -1;  // exit code; -1 when the program did not exit by itself
    long peak_rss_kb = 0;  // the program's largest resident size, when it exited
    std::string out;
    std::string err;
};

// The argument and environment vectors of one run of the program: `env` adds "NAME=value"
// entries (or "NAME" alone to drop it) to the caller's environment, from which every QLS_
// variable has been removed.
class SpawnVectors {
public:
    SpawnVectors(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (entry.starts_with("QLS_") || overridden(entry, env)) continue;
            envs_.push_back(std::move(entry));
        }
        for (const std::string& e : env)
            if (e.find('=') != std::string::npos) envs_.push_back(e);
        argv_.emplace_back(QLS_PROGRAM);
        argv_.insert(argv_.end(), args.begin(), args.end());
        for (std::string& a : argv_) argp_.push_back(a.data());
        for (std::string& e : envs_) envp_.push_back(e.data());
        argp_.push_back(nullptr);
        envp_.push_back(nullptr);
    }
    SpawnVectors(const SpawnVectors&) = delete;
    SpawnVectors& operator=(const SpawnVectors&) = delete;

    char* const* argv() const { return argp_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    static bool overridden(const std::string& entry, const std::vector<std::string>& env) {
        for (const std::string& e : env) {
            const std::string name = e.substr(0, e.find('='));
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
                return true;
        }
        return false;
    }

    std::vector<std::string> argv_, envs_;
    std::vector<char*> argp_, envp_;
};

class Launch {
public:
    // `env` as for SpawnVectors.
    Launch(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& scratch)
        : out_(scratch / "stdout"), err_(scratch / "stderr") {
        const SpawnVectors spawn(args, env);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, spawn.argv()[0], &fa, nullptr, spawn.argv(), spawn.envp()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Launch() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    std::string out() const { return slurp(out_); }
    void signal(int sig) const {
        if (pid_ > 0) ::kill(pid_, sig);  // never kill(-1): that signals every process there is
    }

    // Waits for the program to exit, however long a loaded machine makes it take; a hung
    // program is left to the test runner's own time-out.
    Result wait() { return wait_up_to(std::nullopt); }
    // Waits up to `limit`, for runs where ending promptly is what is tested; a program still
    // running then is killed with the launch and its code reported as -1.
    Result wait(std::chrono::milliseconds limit) { return wait_up_to(limit); }

    // True while the program has not exited.
    bool running() const {
        siginfo_t info{};
        return pid_ > 0 && ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

private:
    Result wait_up_to(std::optional<std::chrono::milliseconds> limit) {
        Result r;
        const auto end = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
        int status = 0;
        while (pid_ > 0) {  // (-1 would wait for any child)
            rusage usage{};
            const pid_t got = ::wait4(pid_, &status, limit ? WNOHANG : 0, &usage);
            if (got == pid_) {
                pid_ = -1;
                r.peak_rss_kb = usage.ru_maxrss;
                if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
                break;
            }
            if (got < 0 && errno != EINTR) break;
            if (!limit) continue;
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }

    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

inline Result run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& scratch) {
    Launch launch(args, env, scratch);
    return launch.wait();
}

}  // namespace qls::e2e

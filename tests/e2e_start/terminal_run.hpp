#pragma once
// The real program with its standard output on a pseudo-terminal, as a user's terminal sees it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e_startup/launcher.hpp"

namespace qls::e2e {

// Runs the program with standard output on a pseudo-terminal in raw mode (no "\r\n"
// translation) and returns what it drew there once it has exited.
inline std::string run_on_terminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "<no pseudo-terminal>";
    const std::string slave_name = ::ptsname(master);
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    std::vector<std::string> colourless = env;
    colourless.emplace_back("NO_COLOR=1");
    const SpawnVectors spawn(args, colourless);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, master);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, spawn.argv()[0], &fa, nullptr, spawn.argv(), spawn.envp());
    posix_spawn_file_actions_destroy(&fa);
    ::close(slave);
    std::string out;
    if (spawned == 0) {
        // The master reads until every holder of the terminal has closed it (EIO).
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
    return out;
}

// The program as a terminal window starts it: the leader of a session of its own whose
// controlling terminal is a pseudo-terminal, all three standard streams on it. Closing the
// terminal hangs it up, as closing the window does.
class TerminalSession {
public:
    TerminalSession(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        const std::string slave_name = ::ptsname(master_);
        const SpawnVectors spawn(args, env);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, master_);
        // Opened after setsid and without O_NOCTTY: it becomes the session's controlling terminal.
        posix_spawn_file_actions_addopen(&fa, 0, slave_name.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&fa, 0, 1);
        posix_spawn_file_actions_adddup2(&fa, 0, 2);
        if (::posix_spawn(&pid_, spawn.argv()[0], &fa, &attr, spawn.argv(), spawn.envp()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
    }
    ~TerminalSession() {
        close_terminal();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return pid_ > 0; }
    // What the program drew so far; reading it also keeps the terminal from filling up.
    const std::string& drawn() {
        char buf[4096];
        ssize_t n = 0;
        while (master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0)
            drawn_.append(buf, static_cast<std::size_t>(n));
        return drawn_;
    }
    void close_terminal() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The exit code once the program exited within `limit`; -1 when it did not exit by
    // itself (still running then, or ended by a signal).
    int wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            drawn();
            int status = 0;
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string drawn_;
};

// The control bytes of a drawing other than line feeds, tabs and the output's own cursor
// sequences (save, restore, erase to the end of the line), C1 controls and the bidirectional
// controls that reorder what follows them (U+202A-U+202E, U+2066-U+2069) included: empty when
// nothing but the program itself drove the terminal.
inline std::string foreign_controls(const std::string& drawn) {
    std::string found;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto c = static_cast<unsigned char>(drawn[i]);
        if (c == 0x1b && i + 2 < drawn.size() && drawn[i + 1] == '[' &&
            (drawn[i + 2] == 's' || drawn[i + 2] == 'u' || drawn[i + 2] == 'K')) {
            i += 2;
            continue;
        }
        const bool c1 = c == 0xC2 && i + 1 < drawn.size() && static_cast<unsigned char>(drawn[i + 1]) < 0xA0;
        const std::string_view three = std::string_view(drawn).substr(i, 3);
        const bool bidi = three.size() == 3 && ((three >= "\xE2\x80\xAA" && three <= "\xE2\x80\xAE") ||
                                                (three >= "\xE2\x81\xA6" && three <= "\xE2\x81\xA9"));
        if (bidi) {
            found += three;
            i += 2;
        } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f || c1) {
            found += drawn.substr(i, c1 ? 2 : 1);
        }
    }
    return found;
}

}  // namespace qls::e2e

#pragma once
// The real program with its standard output on a pseudo-terminal, as a user's terminal sees it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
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

/*
 * Reads from descriptors with retries after signals, so callers never see EINTR. The descriptors
 * stay the caller's and are not closed here.
 */
#include "platform/pipe_read.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace qls::platform {

expected<std::size_t, AnyError> read_some(int fd, std::span<char> buf) {
    while (true) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    }
}

expected<bool, AnyError> wait_readable(int fd, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Recomputed after each interruption, so signals cannot stretch the wait. Rounding up
        // turns 0.4 ms into 1, not into a poll that returns at once; a time already past becomes
        // 0, as a negative value would wait forever.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        // A hang-up or an error on the descriptor counts as well; the next read then reports it.
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    }
}

expected<void, AnyError> read_to_end(int fd, std::string& out) {
    char buf[8192];
    while (true) {
        auto n = read_some(fd, buf);
        if (!n) return unexpected(std::move(n.error()));
        if (*n == 0) return {};
        out.append(buf, *n);
    }
}

}  // namespace qls::platform

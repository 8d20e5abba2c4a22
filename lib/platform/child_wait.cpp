/*
 * Turns the end of a child into a descriptor and polls many descriptors against one deadline.
 * Those from exit_descriptor can go to wait_any_readable beside pipe ends; it only reports which
 * are ready, and reading or reaping is left to the caller.
 */
#include "platform/child_wait.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qls::platform {

UniqueFd exit_descriptor(const Child& child) {
    if (child.pid() <= 0) return UniqueFd();
    long fd = ::syscall(SYS_pidfd_open, child.pid(), 0);
    if (fd < 0) return UniqueFd();
    return UniqueFd(static_cast<int>(fd));
}

expected<std::vector<bool>, AnyError> wait_any_readable(std::span<const int> fds,
                                                        std::chrono::milliseconds timeout) {
    std::vector<pollfd> p;
    p.reserve(fds.size());
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the time is up poll still runs with 0, so a zero timeout gives one look at the
        // descriptors.
        int rc = ::poll(p.data(), p.size(), left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (rc >= 0) {
            std::vector<bool> ready(p.size());
            for (std::size_t i = 0; i < p.size(); ++i) ready[i] = p[i].revents != 0;
            return ready;
        }
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    }
}

}  // namespace qls::platform

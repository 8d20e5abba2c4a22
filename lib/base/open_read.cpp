/*
 * Opens a file read-only, retrying when a signal interrupts the call, with the descriptor closed
 * across exec.
 */
#include "base/open_read.hpp"

#include <cerrno>
#include <fcntl.h>

namespace qls::base {

expected<platform::UniqueFd, int> open_read(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return unexpected(errno);
    return platform::UniqueFd(fd);
}

}  // namespace qls::base

#include "platform/open_regular.hpp"

#include <cerrno>
#include <fcntl.h>

namespace qls::platform {

expected<UniqueFd, int> open_regular(int dir, const char* name, int flags, mode_t mode, struct stat* status) {
    int raw;
    do raw = ::openat(dir, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (raw < 0 && errno == EINTR);
    // A FIFO opened for writing with no reader, or a socket: never a regular file.
    if (raw < 0) return unexpected(errno == ENXIO ? not_regular_file : errno);
    UniqueFd fd(raw);
    struct stat st {};
    if (::fstat(raw, &st) != 0) return unexpected(errno);
    if (!S_ISREG(st.st_mode)) return unexpected(not_regular_file);
    // Of the flags F_SETFL changes, only O_APPEND is ever asked for.
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(raw, F_SETFL, flags & O_APPEND) != 0) return unexpected(errno);
    if (status != nullptr) *status = st;
    return fd;
}

AnyError open_regular_error(int err) {
    if (err == not_regular_file) return AnyError::io(IoKind::other, "not a regular file");
    return AnyError::from_errno(err);
}

}  // namespace qls::platform

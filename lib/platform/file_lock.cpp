/*
 * Takes flock locks on a file held open by descriptor, and uses the same descriptor to read its
 * size and to lengthen it. The lock belongs to the open file, so closing its last descriptor gives
 * it up. Both ways of opening refuse a symbolic link as the last component.
 */
#include "platform/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qls::platform {

expected<FileLock, AnyError> FileLock::open(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return unexpected(AnyError::from_errno(errno));
    return FileLock(std::move(fd));
}

// Read access is enough for flock and fstat; append_mark writes and so needs a FileLock from open.
expected<FileLock, AnyError> FileLock::open_existing(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return unexpected(AnyError::from_errno(errno));
    return FileLock(std::move(fd));
}

namespace {
int operation(LockKind kind) { return kind == LockKind::shared ? LOCK_SH : LOCK_EX; }
}  // namespace

expected<bool, AnyError> FileLock::try_lock(LockKind kind) {
    while (::flock(fd_.get(), operation(kind) | LOCK_NB) != 0) {
        // With LOCK_NB a conflicting lock held elsewhere is an answer, false, and not an error.
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    }
    return true;
}

expected<void, AnyError> FileLock::lock(LockKind kind) {
    while (::flock(fd_.get(), operation(kind)) != 0)
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    return {};
}

expected<std::uint64_t, AnyError> FileLock::size() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return unexpected(AnyError::from_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

expected<void, AnyError> FileLock::append_mark() {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return unexpected(AnyError::from_errno(errno));
    // Written at the size just read, so a file of 3 bytes becomes one of 4.
    while (::pwrite(fd_.get(), "\n", 1, st.st_size) != 1)
        if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
    return {};
}

}  // namespace qls::platform

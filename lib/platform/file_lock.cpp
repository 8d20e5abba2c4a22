#include "platform/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_regular.hpp"

namespace qls::platform {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// A lock file is a regular file under this one name: a second name leads to a file elsewhere,
// which a lock file's mark would be written into.
bool is_lock_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Removes what stands at `file` and is no lock file: a link, a second name of another file, a
// FIFO, a device, an empty folder. 0, or the errno value of why it cannot be (a read-only tree).
int remove_at(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (::rmdir(file.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

}  // namespace

expected<FileLock, AnyError> FileLock::open(const std::filesystem::path& file) {
    // Bounded: another process may be replacing the same thing at the same time.
    for (int attempt = 0;; ++attempt) {
        struct stat st {};
        auto fd = open_regular(AT_FDCWD, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644, &st);
        if (fd && is_lock_file(st)) return FileLock(std::move(*fd), file, true);
        if (attempt == 16) return unexpected(fd ? AnyError::from_errno(EMLINK) : open_regular_error(fd.error()));
        const bool replaceable = fd || fd.error() == not_regular_file || fd.error() == ELOOP || fd.error() == EISDIR;
        if (!replaceable) return unexpected(open_regular_error(fd.error()));
        if (fd) fd->reset();  // closed before its name is removed
        if (const int err = remove_at(file); err != 0) return unexpected(AnyError::from_errno(err));
    }
}

expected<FileLock, AnyError> FileLock::open_existing(const std::filesystem::path& file) {
    struct stat st {};
    auto fd = open_regular(AT_FDCWD, file.c_str(), O_RDONLY | O_NOFOLLOW, 0, &st);
    if (!fd) return unexpected(open_regular_error(fd.error()));
    if (!is_lock_file(st)) return unexpected(AnyError::from_errno(EMLINK));
    return FileLock(std::move(*fd), file, false);
}

namespace {
int operation(LockKind kind) { return kind == LockKind::shared ? LOCK_SH : LOCK_EX; }
}  // namespace

expected<bool, AnyError> FileLock::still_named() {
    struct stat held {}, named {};
    if (::fstat(fd_.get(), &held) != 0) return unexpected(AnyError::from_errno(errno));
    if (::lstat(file_.c_str(), &named) != 0) {
        if (errno == ENOENT) return false;
        return unexpected(AnyError::from_errno(errno));
    }
    return is_lock_file(held) && same_file(held, named);
}

// The lock is on the file this object opened; when another process replaced what stood at the
// name meanwhile, that file is no longer the lock, and the name's is opened and locked instead.
expected<bool, AnyError> FileLock::take(LockKind kind, bool wait) {
    for (int attempt = 0;; ++attempt) {
        while (::flock(fd_.get(), operation(kind) | (wait ? 0 : LOCK_NB)) != 0) {
            if (errno == EWOULDBLOCK && !wait) return false;
            if (errno != EINTR) return unexpected(AnyError::from_errno(errno));
        }
        auto named = still_named();
        if (!named) return unexpected(std::move(named).error());
        if (*named) return true;
        if (attempt == 16) return unexpected(AnyError::from_errno(EMLINK));
        auto reopened = writable_ ? open(file_) : open_existing(file_);
        if (!reopened) return unexpected(std::move(reopened).error());
        fd_ = std::move(reopened->fd_);
    }
}

expected<bool, AnyError> FileLock::try_lock(LockKind kind) { return take(kind, false); }

expected<void, AnyError> FileLock::lock(LockKind kind) {
    auto taken = take(kind, true);
    if (!taken) return unexpected(std::move(taken).error());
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

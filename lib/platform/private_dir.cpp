/*
 * Creates or accepts a directory and checks its type, owner and mode before handing back its path.
 * Creation comes first and an existing name is not an error there, so no separate existence test
 * can go stale. The temporary-directory functions only build the name and pass it through the same
 * checks.
 */
#include "platform/private_dir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/known_folders.hpp"

namespace qls::platform {
namespace {

AnyError refused(const std::filesystem::path& dir, std::string_view why) {
    std::string text = "refusing to use directory ";
    text += dir.string();
    text += ": ";
    text += why;
    return AnyError::io(IoKind::permission_denied, std::move(text));
}

AnyError os_error(const std::filesystem::path& dir, int err) {
    return AnyError::other("private directory: " + dir.string())
        .with_cause(AnyError::from_errno(err));
}

}  // namespace

expected<std::filesystem::path, AnyError> ensure_private_dir(const std::filesystem::path& dir) {
    // Remembered because only a directory made here may have its mode changed; an existing one is
    // judged as it is.
    bool created = ::mkdir(dir.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return unexpected(os_error(dir, errno));

    // Looked at through a descriptor opened without following links, so what is checked
    // is the directory itself and not whatever a link points to.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved before lstat can overwrite it. The lstat only picks a clearer message; the refusal
        // stands whatever it finds.
        int err = errno;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return unexpected(refused(dir, "it is a symbolic link"));
            if (!S_ISDIR(st.st_mode)) return unexpected(refused(dir, "it is not a directory"));
        }
        return unexpected(os_error(dir, err));
    }
    struct stat st {};
    int rc = ::fstat(fd, &st);
    // A umask that takes owner bits away would leave the new directory unusable.
    if (rc == 0 && created && (st.st_mode & 07777) != 0700) {
        rc = ::fchmod(fd, 0700);
        // Keeps the copy in step with the new mode, since the write check below reads it and not
        // the directory again.
        st.st_mode = (st.st_mode & ~07777) | 0700;
    }
    // close may change errno, so it is saved first; the value counts only when `rc` is not 0.
    int err = errno;
    ::close(fd);
    if (rc != 0) return unexpected(os_error(dir, err));
    if (st.st_uid != ::geteuid()) return unexpected(refused(dir, "it belongs to another user"));
    // Only write bits matter: an existing directory with mode 0755 passes, one with 0775 is
    // refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return unexpected(refused(dir, "other users may write to it"));
    return dir;
}

std::filesystem::path private_temp_path(std::string_view prefix) {
    std::string name(prefix);
    // For the prefix "app" and uid 1000 the name is "app-1000".
    name += '-';
    name += std::to_string(::geteuid());
    return temp_dir() / name;
}

expected<std::filesystem::path, AnyError> private_temp_dir(std::string_view prefix) {
    return ensure_private_dir(private_temp_path(prefix));
}

}  // namespace qls::platform

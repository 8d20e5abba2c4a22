#include "platform/file_mode.hpp"

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace qls::platform {

expected<void, AnyError> make_executable(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return unexpected(AnyError::from_errno(errno));
    // A tree that has its modes already may lie on a file system that takes no writes.
    if ((st.st_mode & 07777) == 0755) return {};
    if (::chmod(file.c_str(), 0755) != 0) return unexpected(AnyError::from_errno(errno));
    return {};
}

expected<void, AnyError> make_executable_held(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return unexpected(AnyError::from_errno(errno));
    if ((st.st_mode & 07777) == 0755) return {};
    // fchmod refuses an O_PATH descriptor; its /proc name leads to that very file.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    if (::chmod(held.c_str(), 0755) != 0) return unexpected(AnyError::from_errno(errno));
    return {};
}

}  // namespace qls::platform

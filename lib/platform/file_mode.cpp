#include "platform/file_mode.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace qls::platform {

expected<void, AnyError> make_executable(const std::filesystem::path& file) {
    if (::chmod(file.c_str(), 0755) != 0) return unexpected(AnyError::from_errno(errno));
    return {};
}

}  // namespace qls::platform

/*
 * Reads the host name into a zeroed buffer whose last byte gethostname never gets, so the text
 * stays terminated.
 */
#include "platform/host_name.hpp"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace qls::platform {

expected<std::string, AnyError> host_name() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return unexpected(AnyError::from_errno(errno));
    return std::string(buf);
}

}  // namespace qls::platform

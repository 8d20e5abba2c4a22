#include "platform/links.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace qls::platform {
namespace {

expected<LinkResult, AnyError> result_of(int rc) {
    if (rc == 0) return LinkResult::created;
    if (errno == EEXIST) return LinkResult::already_exists;
    return unexpected(AnyError::from_errno(errno));
}

}  // namespace

expected<LinkResult, AnyError> hard_link(const std::filesystem::path& existing,
                                         const std::filesystem::path& link) {
    return result_of(::link(existing.c_str(), link.c_str()));
}

expected<LinkResult, AnyError> symbolic_link(std::string_view target,
                                             const std::filesystem::path& link) {
    std::string text(target);
    if (text.find('\0') != std::string::npos)
        return unexpected(AnyError::io(IoKind::invalid_input, "link target contains NUL"));
    return result_of(::symlink(text.c_str(), link.c_str()));
}

}  // namespace qls::platform

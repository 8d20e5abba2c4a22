/*
 * Creates hard and symbolic links and reports an occupied name as a result of its own, not as an
 * error. The plain forms call the `_at` forms with AT_FDCWD, so both share one path through
 * result_of.
 */
#include "platform/links.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qls::platform {
namespace {

// Reads errno, so it must be given the system call's result directly, with no other call between.
expected<LinkResult, AnyError> result_of(int rc) {
    if (rc == 0) return LinkResult::created;
    if (errno == EEXIST) return LinkResult::already_exists;
    return unexpected(AnyError::from_errno(errno));
}

}  // namespace

expected<LinkResult, AnyError> hard_link(const std::filesystem::path& existing,
                                         const std::filesystem::path& link) {
    return hard_link_at(existing, AT_FDCWD, link);
}

expected<LinkResult, AnyError> hard_link_at(const std::filesystem::path& existing, int dir,
                                            const std::filesystem::path& name) {
    // `dir` applies to `name` only; a relative `existing` is resolved against the working
    // directory. With flags 0 a symbolic link at `existing` is linked itself, not its target.
    return result_of(::linkat(AT_FDCWD, existing.c_str(), dir, name.c_str(), 0));
}

expected<LinkResult, AnyError> symbolic_link(std::string_view target,
                                             const std::filesystem::path& link) {
    return symbolic_link_at(target, AT_FDCWD, link);
}

expected<LinkResult, AnyError> symbolic_link_at(std::string_view target, int dir,
                                                const std::filesystem::path& name) {
    std::string text(target);
    // c_str() would end at the first NUL and silently create a link with a shortened target.
    if (text.find('\0') != std::string::npos)
        return unexpected(AnyError::io(IoKind::invalid_input, "link target contains NUL"));
    return result_of(::symlinkat(text.c_str(), dir, name.c_str()));
}

}  // namespace qls::platform

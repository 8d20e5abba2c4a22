#include "platform/canonical_path.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace qls::platform {

expected<std::filesystem::path, AnyError> canonical_path(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return unexpected(AnyError::from_errno(errno));
    return std::filesystem::path(resolved.get());
}

}  // namespace qls::platform

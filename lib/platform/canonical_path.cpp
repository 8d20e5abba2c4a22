#include "platform/canonical_path.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qls::platform {
namespace {

// The names of an absolute path made of plain names only; none when it is relative or holds
// ".", "..", an empty name or a trailing slash, which realpath resolves itself.
std::optional<std::vector<std::string_view>> plain_names(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string_view> names;
    std::size_t at = 1;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name.empty() || name == "." || name == "..") {
            if (name.empty() && at == path.size() && names.empty()) break;  // "/" itself
            return std::nullopt;
        }
        names.push_back(name);
        at = end + 1;
    }
    return names;
}

}  // namespace

expected<std::filesystem::path, AnyError> canonical_path(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return unexpected(AnyError::from_errno(errno));
    return std::filesystem::path(resolved.get());
}

expected<std::filesystem::path, AnyError> CanonicalPaths::resolve(const std::filesystem::path& path) {
    const auto names = plain_names(path.native());
    if (!names || names->empty()) return canonical_path(path);
    // Walks the names as realpath does, one readlink each, starting below the deepest
    // directory already resolved; a link is handed to realpath whole.
    std::string given;
    std::string real;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string_view name = (*names)[i];
        given.append("/").append(name);
        if (const auto known = dirs_.find(given); known != dirs_.end()) {
            real = known->second;
            continue;
        }
        if (real == "/") real.clear();
        real.append("/").append(name);
        char target;
        if (::readlink(real.c_str(), &target, 1) >= 0) {
            auto followed = canonical_path(real);
            if (!followed) return followed;
            real = std::move(*followed).native();
        } else if (errno != EINVAL) {
            return unexpected(AnyError::from_errno(errno));
        }
        if (i + 1 < names->size()) dirs_.emplace(given, real);
    }
    return std::filesystem::path(std::move(real));
}

}  // namespace qls::platform

#include "platform/canonical_path.hpp"

#include "platform/path_names.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qls::platform {
namespace {

// The names of an absolute path made of plain names only. None for a relative path or one that
// holds ".", "..", an empty name or a trailing slash, which realpath resolves itself (path_names
// drops dots and empty names, so the names then fall short of the text).
std::optional<std::vector<std::string_view>> plain_names(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string_view> names = path_names(path);
    std::size_t length = 0;
    for (std::string_view name : names) {
        if (name == "..") return std::nullopt;
        length += 1 + name.size();
    }
    if (length != path.size()) return std::nullopt;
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

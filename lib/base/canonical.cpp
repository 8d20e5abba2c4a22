/*
 * Resolves paths to canonical form, creating directories first where asked, and turns failures
 * into errors that carry the path.
 */
#include "base/canonical.hpp"

#include <system_error>

#include "platform/canonical_path.hpp"

namespace qls::base {

expected<std::filesystem::path, Error> canonicalize(const std::filesystem::path& path) {
    auto canonical = platform::canonical_path(path);
    if (!canonical) return unexpected(Error::canonicalize(std::move(canonical.error()), path));
    return std::move(*canonical);
}

expected<void, Error> create_dirs(const std::filesystem::path& dir) {
    if (dir.empty()) return {};  // nothing to create; canonicalizing it fails as not found
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error code decides, not the return value, which is also false when the directory already
    // exists.
    if (ec) return unexpected(Error::create_dir(AnyError::from_errno(ec.value()), dir));
    return {};
}

expected<std::filesystem::path, Error> canonicalize_dir(const std::filesystem::path& dir) {
    // Creation comes first because only an existing path can be canonicalized.
    auto created = create_dirs(dir);
    if (!created) return unexpected(std::move(created.error()));
    return canonicalize(dir);
}

}  // namespace qls::base

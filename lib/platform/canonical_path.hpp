#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// The absolute path of `path` with every link, "." and ".." resolved (realpath); the
// file must exist, else the I/O error (not_found for a missing one).
expected<std::filesystem::path, AnyError> canonical_path(const std::filesystem::path& path);

// The same answers as canonical_path for many paths that share their directories (a class
// path of libraries below one main directory): each directory is resolved once, so a further
// file below it costs one readlink instead of one per name of its whole path.
class CanonicalPaths {
public:
    expected<std::filesystem::path, AnyError> resolve(const std::filesystem::path& path);

private:
    // An absolute directory path, as given, to its canonical form.
    std::unordered_map<std::string, std::string> dirs_;
};

}  // namespace qls::platform

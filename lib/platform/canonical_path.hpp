#pragma once
#include <filesystem>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// The absolute path of `path` with every link, "." and ".." resolved (realpath); the
// file must exist, else the I/O error (not_found for a missing one).
expected<std::filesystem::path, AnyError> canonical_path(const std::filesystem::path& path);

}  // namespace qls::platform

#pragma once
// The file a path names once the symbolic links of its last component are followed: a
// file that the user has linked elsewhere is rewritten where it lies, and the link stays.
#include <filesystem>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// `path` itself when its last component is no symbolic link (or does not exist); else the
// link's target, a relative one joined to the link's directory, followed again while it
// is a link. The target need not exist. Fails on a loop (ELOOP after 40 links) or when a
// link cannot be read.
expected<std::filesystem::path, AnyError> final_link_target(const std::filesystem::path& path);

}  // namespace qls::platform

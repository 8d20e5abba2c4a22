#pragma once
// Folders only the current user may use, for places with predictable names in a shared
// temporary directory (another local user could otherwise plant files there first).
#include <filesystem>
#include <string_view>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// Makes sure `dir` is a private directory of the current user and returns it: creates it
// with mode 0700 (its parent must exist) or accepts an existing one. Refused with a
// permission_denied error when it is a symbolic link, not a directory, owned by another
// user, or writable by group or others.
expected<std::filesystem::path, AnyError> ensure_private_dir(const std::filesystem::path& dir);

// The temporary directory joined with "<prefix>-<uid>", made private with
// ensure_private_dir; the uid keeps users apart.
expected<std::filesystem::path, AnyError> private_temp_dir(std::string_view prefix);
// The same folder's path, neither created nor checked.
std::filesystem::path private_temp_path(std::string_view prefix);

}  // namespace qls::platform

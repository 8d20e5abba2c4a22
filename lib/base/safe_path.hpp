#pragma once
// Relative paths named by downloaded documents (library paths, asset and log config ids,
// runtime file lists, install profiles) must stay inside the directory they are joined
// to. The rules are the strictest of the two families (the documents are shared with
// Windows): "/" and "\\" both separate, and a drive ("C:"), a UNC or device prefix, a
// root, or ".." anywhere make a path unsafe. A path with no name in it ("" or ".") names
// the directory itself and is refused too, as is a NUL byte (it would cut the path short).
#include "base/error.hpp"
#include "core/expected.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace qls::base {

bool is_safe_relative_path(const std::filesystem::path& path);

// The unsafe-path error for `path`, also given by the checks of the tree on disk.
Error unsafe_path_error(const std::filesystem::path& path);

// The path when it is safe, else `Internal` holding an invalid-input I/O error
// "path is not relative or contains unsafe components" with the path as origin.
expected<std::reference_wrapper<const std::filesystem::path>, Error> check_relative_path(const std::filesystem::path& path);
expected<std::filesystem::path, Error> check_relative_path_buf(std::filesystem::path path);

// Ids that name a file or directory of their own (version ids, asset index and logging
// configuration ids) must be exactly one normal component: not empty, not "." or "..", and
// without "/", "\\" or NUL. Anything else is the unsafe-path error above, the id as origin.
bool is_path_component(std::string_view id);
expected<void, Error> check_path_component(std::string_view id);

}  // namespace qls::base

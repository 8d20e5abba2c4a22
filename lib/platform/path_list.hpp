#pragma once
// ":"-separated path lists: reading PATH and writing class paths.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// The absolute directories of a PATH value, in order. Empty and relative entries are
// left out: they name the working directory, where anyone may have put a program.
std::vector<std::filesystem::path> path_entries(std::string_view path_value);

// `name` in the first PATH directory (from the environment) where it is an executable
// regular file; empty when none has it.
std::filesystem::path find_in_path(std::string_view name);

// The paths joined with ':' (the class path). An entry holding ':' cannot be written
// in such a list and is an invalid_input error naming it.
expected<std::string, AnyError> join_path_list(std::span<const std::filesystem::path> paths);

}  // namespace qls::platform

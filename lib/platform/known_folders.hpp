#pragma once
// The folders the installers derive their defaults from, read from the environment.
#include <filesystem>
#include <optional>

namespace qls::platform {

// $HOME joined with ".minecraft"; absent when HOME is unset or empty.
std::optional<std::filesystem::path> default_main_dir();

// The per-user cache folder: $XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache; absent when neither can be had (callers then fall back to a private
// folder under the temporary directory, see private_dir.hpp).
std::optional<std::filesystem::path> local_cache_dir();

// $TMPDIR when set and not empty, else "/tmp".
std::filesystem::path temp_dir();

}  // namespace qls::platform

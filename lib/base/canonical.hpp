#pragma once
// Canonical forms of the paths handed to the game: absolute, with every link, "." and ".."
// resolved.
#include <filesystem>

#include "base/error.hpp"
#include "core/expected.hpp"

namespace qls::base {

// The canonical form of an existing path, or `Internal` with origin "canonicalize: " + path.
expected<std::filesystem::path, Error> canonicalize(const std::filesystem::path& path);

// The canonical form of a directory, created with its parents first when missing (a fresh
// main directory has no assets or libraries directory yet, and the game needs neither to
// exist before it starts). A creation failure is `Internal` with origin "create dir: " + dir.
expected<std::filesystem::path, Error> canonicalize_dir(const std::filesystem::path& dir);

// Creates `dir` with its parents; an existing directory is fine. A failure is `Internal`
// with origin "create dir: " + dir.
expected<void, Error> create_dirs(const std::filesystem::path& dir);

}  // namespace qls::base

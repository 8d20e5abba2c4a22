#pragma once
// What the base installer knows of the launch: the canonical paths handed to the game and
// the values of the placeholders it replaces.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/placeholders.hpp"
#include "core/expected.hpp"

namespace qls::base {

inline constexpr std::string_view default_launcher_name = "quillstone";
inline constexpr std::string_view default_launcher_version = "5.0.6";

// The paths of a launch; canonical once through canonical_launch_paths.
struct LaunchPaths {
    std::filesystem::path natives_dir;
    std::filesystem::path mc_dir;
    std::filesystem::path libraries_dir;
    std::filesystem::path assets_dir;
    std::filesystem::path jvm_file;                  // the Java executable
    std::optional<std::filesystem::path> virtual_dir;  // only with a legacy asset plan
};

// Each path canonical, in the order natives directory, game directory, libraries, assets,
// Java executable, virtual tree. The directories are created first where missing; the
// Java executable must exist. Failures: `Internal` with origin "create dir: " + dir or
// "canonicalize: " + path.
expected<LaunchPaths, Error> canonical_launch_paths(const LaunchPaths& paths);

// The class files joined with ":". A path holding ":" cannot be written in the list: it is
// `Internal` with an invalid-input error and that path as origin.
expected<std::string, Error> join_class_path(std::span<const std::filesystem::path> class_files);

struct LaunchValues {
    const LaunchPaths* paths = nullptr;                    // canonical
    std::span<const std::filesystem::path> class_files;    // canonical, client jar included, in order
    std::string_view version_name;                         // the root version's id
    std::optional<std::string_view> version_type;          // first `type` of the hierarchy, child first
    std::optional<std::string_view> assets_index_name;     // the asset index id
    std::optional<std::string_view> launcher_name;         // absent: default_launcher_name
    std::optional<std::string_view> launcher_version;      // absent: default_launcher_version
};

// The placeholders the base installer replaces: classpath, classpath_separator,
// natives_directory, library_directory, assets_root, game_assets (with a virtual tree),
// assets_index_name (with an index), version_name, version_type (when known),
// game_directory, launcher_name, launcher_version. Paths are written as they are (their
// bytes), so the game finds exactly these files. Fails only as join_class_path does.
expected<PlaceholderValues, Error> base_placeholder_values(const LaunchValues& values);

}  // namespace qls::base

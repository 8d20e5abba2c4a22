#pragma once
// The base installer's configuration: plain data that callers fill before an install and
// that the install only reads.
#include "base/jvm_policy.hpp"
#include "base/error.hpp"
#include "base/event.hpp"
#include "base/game.hpp"
#include "core/expected.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace qls::base {

// The roaming application-data folder joined with ".minecraft"; absent when that folder
// cannot be had. Computed once per process, on first use, from any thread.
const std::optional<std::filesystem::path>& default_main_dir();

struct Installer {
    // The given root version id, the directories of `default_main_dir` (relative to the
    // working directory, with an empty `mc_dir`, when there is none) and every other
    // field at its default.
    explicit Installer(std::string version);

    // Every directory below `dir` ("versions", "assets", "libraries", "jvm", "bin") and
    // `mc_dir` = `dir`.
    void set_main_dir(const std::filesystem::path& dir);

    // Installs `version` and everything it needs, reporting each step to `handler`, and
    // returns the launch description. Blocks; every transfer runs on a per-call event loop.
    expected<Game, Error> install(Handler& handler) const;

    std::string version;                 // id of the root version to install
    std::filesystem::path versions_dir;  // versions/<id>/<id>.json and <id>.jar
    std::filesystem::path libraries_dir; // the Maven layout
    std::filesystem::path assets_dir;    // indexes, objects, virtual trees, log configs
    std::filesystem::path jvm_dir;       // the vendor's Java runtimes
    std::filesystem::path bin_dir;       // natives directories
    std::filesystem::path mc_dir;        // the game's working directory
    std::optional<std::string> launcher_name;     // ${launcher_name}; absent: "quillstone"
    std::optional<std::string> launcher_version;  // ${launcher_version}; absent: "5.0.6"
    JvmPolicy jvm_policy = JvmPolicy::SystemThenMojang();
    // Whether existing files are also compared by SHA-1 (a file to download always carries
    // whatever size and SHA-1 the metadata gives).
    bool strict_assets_check = false;
    bool strict_libraries_check = false;
    bool strict_jvm_check = false;
};

}  // namespace qls::base

#pragma once
// The asset trees old game versions read: a virtual tree of hard links to the asset objects,
// and, for the oldest ones, copies under the game directory's "resources".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "core/expected.hpp"

namespace qls::base {

struct LegacyAsset {
    std::filesystem::path path;    // relative asset path (the index key), already checked safe
    std::filesystem::path object;  // the object file in the asset store
    std::uint32_t size = 0;
};

// Made by the assets step when the index asks for a virtual tree or for resources.
struct LegacyAssetPlan {
    std::filesystem::path virtual_dir;  // assets/virtual/<index id>
    bool map_to_resources = false;      // also copy into <mc_dir>/resources
    std::vector<LegacyAsset> assets;
};

// For every asset in order: a hard link at virtual_dir/path to the object (an existing one
// is accepted), then with map_to_resources a copy at mc_dir/resources/path unless a file of
// the asset's size is already there. Failures: `Internal` with origin "create dir: " +
// parent, "hard link: " + object + ", to: " + link, "check file: " + path or
// "copy: " + object + ", to: " + destination.
expected<void, Error> copy_legacy_resources(const std::filesystem::path& mc_dir, const LegacyAssetPlan& plan);
expected<void, Error> copy_legacy_resources(const std::filesystem::path& mc_dir,
                                            const std::optional<LegacyAssetPlan>& plan);

}  // namespace qls::base

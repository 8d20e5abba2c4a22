/*
 * Places each asset of a plan, in order, as a hard link in the virtual tree and, when the plan
 * asks for it, as a copy under the resources directory. Two ParentDirs hand out open directory
 * descriptors, and links and copies are made by file name relative to them. The first failure ends
 * the work and leaves earlier files in place.
 */
#include "base/legacy_assets.hpp"

#include <utility>

#include "base/check_file.hpp"
#include "base/confined_dir.hpp"
#include "base/step_errors.hpp"
#include "platform/links.hpp"
#include "platform/replacement_file.hpp"

namespace qls::base {
namespace {

// The directory that holds `relative` beneath `tree` (made when missing), opened once per
// directory in a row of files that share it.
class ParentDirs {
public:
    explicit ParentDirs(std::filesystem::path root) : tree_(std::move(root)) {}

    // The descriptor stays owned by this object and holds until a call with another parent
    // replaces it, so callers must neither close nor keep it. Only the last directory is
    // remembered: parents a, a, b, a are opened three times.
    expected<int, Error> of(const std::filesystem::path& relative) {
        std::filesystem::path parent = relative.parent_path();
        // Testing fd_ matters for the first call: last_ starts empty, which equals the parent of
        // an asset without a directory.
        if (fd_ && parent == last_) return fd_.get();
        auto dir = tree_.make_dirs(parent);
        if (!dir) return unexpected(std::move(dir.error()));
        // Both members change only after success, so a failure leaves the previous pair matching.
        fd_ = std::move(*dir);
        last_ = std::move(parent);
        return fd_.get();
    }

private:
    ConfinedDir tree_;
    platform::UniqueFd fd_;
    std::filesystem::path last_;
};

}  // namespace

expected<void, Error> copy_legacy_resources(const std::filesystem::path& mc_dir, const LegacyAssetPlan& plan) {
    const std::filesystem::path resources = mc_dir / "resources";
    ParentDirs virtual_dirs(plan.virtual_dir), resource_dirs(resources);
    for (const LegacyAsset& asset : plan.assets) {
        // Serves the error text only; the link itself is made through the parent's descriptor.
        const std::filesystem::path link = plan.virtual_dir / asset.path;
        auto parent = virtual_dirs.of(asset.path);
        if (!parent) return unexpected(std::move(parent.error()));
        auto linked = platform::hard_link_at(asset.object, *parent, asset.path.filename());
        if (!linked) return unexpected(step_error::hard_link(std::move(linked.error()), asset.object, link));

        if (!plan.map_to_resources) continue;
        const std::filesystem::path resource = resources / asset.path;
        // No hash is passed, so a file of the right size is kept whatever its content.
        auto current = check_file(resource, asset.size, std::nullopt, false);
        if (!current) return unexpected(std::move(current.error()));
        if (*current) continue;
        auto resource_parent = resource_dirs.of(asset.path);
        if (!resource_parent) return unexpected(std::move(resource_parent.error()));
        auto copied = platform::copy_replacing_in(asset.object, *resource_parent, asset.path.filename());
        if (!copied) return unexpected(step_error::copy(std::move(copied.error()), asset.object, resource));
    }
    return {};
}

expected<void, Error> copy_legacy_resources(const std::filesystem::path& mc_dir,
                                            const std::optional<LegacyAssetPlan>& plan) {
    if (!plan) return {};
    return copy_legacy_resources(mc_dir, *plan);
}

}  // namespace qls::base

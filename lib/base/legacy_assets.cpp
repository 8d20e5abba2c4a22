#include "base/legacy_assets.hpp"

#include <utility>

#include "base/canonical.hpp"
#include "base/check_file.hpp"
#include "base/step_errors.hpp"
#include "platform/links.hpp"
#include "platform/replacement_file.hpp"

namespace qls::base {
namespace {

// The parent directories of `file`, created once per directory in a row of files that share it.
expected<void, Error> create_parent(const std::filesystem::path& file, std::filesystem::path& last_created) {
    std::filesystem::path parent = file.parent_path();
    if (parent == last_created) return {};
    auto created = create_dirs(parent);
    if (!created) return created;
    last_created = std::move(parent);
    return {};
}

}  // namespace

expected<void, Error> copy_legacy_resources(const std::filesystem::path& mc_dir, const LegacyAssetPlan& plan) {
    const std::filesystem::path resources = mc_dir / "resources";
    std::filesystem::path virtual_parent, resource_parent;
    for (const LegacyAsset& asset : plan.assets) {
        const std::filesystem::path link = plan.virtual_dir / asset.path;
        auto parent = create_parent(link, virtual_parent);
        if (!parent) return parent;
        auto linked = platform::hard_link(asset.object, link);
        if (!linked) return unexpected(step_error::hard_link(std::move(linked.error()), asset.object, link));

        if (!plan.map_to_resources) continue;
        const std::filesystem::path resource = resources / asset.path;
        auto current = check_file(resource, asset.size, std::nullopt, false);
        if (!current) return unexpected(std::move(current.error()));
        if (*current) continue;
        parent = create_parent(resource, resource_parent);
        if (!parent) return parent;
        auto copied = platform::copy_replacing(asset.object, resource);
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

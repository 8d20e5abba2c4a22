/*
 * Builds the finished command line parts of a game from its version hierarchy and the installer's
 * settings. Argument templates are gathered first, the logging argument is added to them, and the
 * paths are made canonical. Placeholders are replaced last, over both lists, once all their values
 * are known. A failure in canonicalizing or in building the values ends build_game with that
 * error, before a Game exists.
 */
#include "base/launch_arguments.hpp"

#include <cstddef>
#include <utility>
#include <variant>

#include "base/canonical.hpp"
#include "base/launch_values.hpp"
#include "base/legacy_arguments.hpp"
#include "base/placeholders.hpp"
#include "base/rules.hpp"

namespace qls::base {

// Appends to `out` in entry order and leaves what it already holds, so that gather_arguments can
// call it once per version on the same lists. A conditional entry is taken whole or not at all:
// its rules cover every string of its list.
void push_arguments(std::span<const VersionArgument> entries, std::vector<std::string>& out,
                    const FeatureSet& features) {
    for (const VersionArgument& entry : entries) {
        if (const auto* text = std::get_if<std::string>(&entry)) {
            out.push_back(*text);
            continue;
        }
        const auto& conditional = std::get<VersionConditionalArgument>(entry);
        if (!rules_allow(conditional.rules, features)) continue;
        if (const auto* single = std::get_if<std::string>(&conditional.value)) {
            out.push_back(*single);
        } else {
            const auto& list = std::get<std::vector<std::string>>(conditional.value);
            out.insert(out.end(), list.begin(), list.end());
        }
    }
}

ArgumentTemplates gather_arguments(std::span<const HierarchyVersion> hierarchy, const FeatureSet& features) {
    ArgumentTemplates out;
    for (const HierarchyVersion& version : hierarchy) {
        const VersionMetadata& metadata = version.metadata;
        if (metadata.arguments) {
            push_arguments(metadata.arguments->jvm, out.jvm, features);
            push_arguments(metadata.arguments->game, out.game, features);
        } else if (metadata.minecraft_arguments) {
            // These are assignments, not appends: a version with the single-string form replaces
            // whatever earlier versions of the hierarchy added, and the break keeps later ones
            // out. A version that has both forms took the branch above, so its string is not read.
            out.jvm = default_jvm_arguments();
            out.game = split_legacy_arguments(*metadata.minecraft_arguments);
            break;
        }
    }
    return out;
}

std::optional<std::string_view> hierarchy_version_type(std::span<const HierarchyVersion> hierarchy) {
    // The first version that states a type decides. The enum value is the index into `names`, so
    // the order of the names must match that of the enumerators.
    for (const HierarchyVersion& version : hierarchy) {
        if (version.metadata.type)
            return json::Enumeration<VersionType>::names[static_cast<std::size_t>(*version.metadata.type)];
    }
    return std::nullopt;
}

expected<Game, Error> build_game(const Installer& installer, const LaunchInputs& in) {
    ArgumentTemplates args = gather_arguments(in.hierarchy, *in.features);
    if (*in.logging) {
        auto config = canonicalize((*in.logging)->file);
        if (!config) return unexpected(std::move(config.error()));
        // Added after the versions' own JVM arguments and before the replacement below, which
        // therefore runs over this argument too.
        args.jvm.push_back(logger_argument((*in.logging)->argument, config->native()));
    }

    LaunchPaths paths{*in.natives_dir, installer.mc_dir, installer.libraries_dir, installer.assets_dir,
                      *in.jvm_file, *in.virtual_dir};
    auto canonical = canonical_launch_paths(paths);
    if (!canonical) return unexpected(std::move(canonical.error()));

    LaunchValues launch_values;
    // Points into `canonical`, which therefore has to stay in place and unmoved until the values
    // have been built and used.
    launch_values.paths = &*canonical;
    launch_values.class_files = in.class_files;
    // Needs a hierarchy with at least one version; the front one gives the game its name, even
    // where arguments or type come from a later one.
    launch_values.version_name = in.hierarchy.front().id;
    launch_values.version_type = hierarchy_version_type(in.hierarchy);
    launch_values.assets_index_name = in.assets_index_name;
    // An installer without a launcher name or version leaves the defaults of LaunchValues
    // standing.
    if (installer.launcher_name) launch_values.launcher_name = *installer.launcher_name;
    if (installer.launcher_version) launch_values.launcher_version = *installer.launcher_version;
    auto values = base_placeholder_values(launch_values);
    if (!values) return unexpected(std::move(values.error()));
    replace_placeholders(args.jvm, *values);
    replace_placeholders(args.game, *values);

    // Moving the paths out of `canonical` is left to the very end, after both replacements.
    return Game{std::move(canonical->jvm_file), std::move(canonical->mc_dir), std::string(in.main_class),
                std::move(args.jvm), std::move(args.game)};
}

}  // namespace qls::base

/*
 * Makes the launch paths canonical and turns them, with names and versions, into placeholder
 * values. A LaunchPaths goes through canonical_launch_paths first, and base_placeholder_values
 * then writes those paths as they stand. The latter joins the class path before anything else, so
 * a path that cannot be listed ends it before a value is set.
 */
#include "base/launch_values.hpp"

#include <utility>

#include "base/canonical.hpp"
#include "platform/os_facts.hpp"
#include "platform/path_list.hpp"

namespace qls::base {

expected<LaunchPaths, Error> canonical_launch_paths(const LaunchPaths& paths) {
    LaunchPaths out;
    // Each pair ties a source to its destination. The order of the list is the order in which
    // directories are made, and so decides which failure is reported first.
    for (auto [from, to] : {std::pair{&paths.natives_dir, &out.natives_dir}, std::pair{&paths.mc_dir, &out.mc_dir},
                            std::pair{&paths.libraries_dir, &out.libraries_dir},
                            std::pair{&paths.assets_dir, &out.assets_dir}}) {
        auto canonical = canonicalize_dir(*from);
        if (!canonical) return unexpected(std::move(canonical.error()));
        *to = std::move(*canonical);
    }
    auto jvm = canonicalize(paths.jvm_file);
    if (!jvm) return unexpected(std::move(jvm.error()));
    out.jvm_file = std::move(*jvm);
    if (paths.virtual_dir) {
        auto canonical = canonicalize_dir(*paths.virtual_dir);
        if (!canonical) return unexpected(std::move(canonical.error()));
        out.virtual_dir = std::move(*canonical);
    }
    return out;
}

expected<std::string, Error> join_class_path(std::span<const std::filesystem::path> class_files) {
    auto joined = platform::join_path_list(class_files);
    if (joined) return std::move(*joined);
    // The join yields an error without naming the culprit here, so the first path holding the
    // separator is looked up as origin. With /a/x.jar and /b:c/y.jar the second is named.
    for (const auto& file : class_files) {
        if (file.native().find(platform::class_path_separator) != std::string::npos)
            return unexpected(Error::io_file(std::move(joined.error()), file));
    }
    // Reached when the join failed although no path holds the separator.
    return unexpected(Error{Internal{std::move(joined.error()), "class path"}});
}

expected<PlaceholderValues, Error> base_placeholder_values(const LaunchValues& v) {
    auto class_path = join_class_path(v.class_files);
    if (!class_path) return unexpected(std::move(class_path.error()));
    // Dereferenced without a check, so the caller must have set `paths`.
    const LaunchPaths& paths = *v.paths;
    PlaceholderValues values;
    values.set("classpath", std::move(*class_path));
    values.set("classpath_separator", std::string(1, platform::class_path_separator));
    values.set("natives_directory", paths.natives_dir.native());
    values.set("library_directory", paths.libraries_dir.native());
    values.set("assets_root", paths.assets_dir.native());
    // An absent optional value gets no entry at all, rather than an empty text.
    if (paths.virtual_dir) values.set("game_assets", paths.virtual_dir->native());
    if (v.assets_index_name) values.set("assets_index_name", std::string(*v.assets_index_name));
    values.set("version_name", std::string(v.version_name));
    if (v.version_type) values.set("version_type", std::string(*v.version_type));
    values.set("game_directory", paths.mc_dir.native());
    values.set("launcher_name", std::string(v.launcher_name.value_or(default_launcher_name)));
    values.set("launcher_version", std::string(v.launcher_version.value_or(default_launcher_version)));
    return values;
}

}  // namespace qls::base

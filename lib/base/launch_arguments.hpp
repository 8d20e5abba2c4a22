#pragma once
// The launch step of an install: the JVM and game argument templates of the hierarchy with
// their rules applied, the logging argument, and every placeholder the base installer knows
// replaced, giving the launch description.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/arguments.hpp"
#include "base/error.hpp"
#include "base/event.hpp"
#include "base/game.hpp"
#include "base/installer.hpp"
#include "base/logging_config.hpp"
#include "core/expected.hpp"

namespace qls::base {

// Appends each entry that applies: a plain text, or a conditional entry without rules or
// whose rules allow it with `features` (its one value, or each of its list in order).
void push_arguments(std::span<const VersionArgument> entries, std::vector<std::string>& out,
                    const FeatureSet& features);

struct ArgumentTemplates {
    std::vector<std::string> jvm;
    std::vector<std::string> game;
};

// Child first: each version's `arguments` lists are appended; the first version with only
// `minecraftArguments` replaces everything gathered so far by the five legacy JVM
// arguments and that text's parts, and ends the walk.
ArgumentTemplates gather_arguments(std::span<const HierarchyVersion> hierarchy, const FeatureSet& features);

// The first `type` of the hierarchy, child first, as its document writes it.
std::optional<std::string_view> hierarchy_version_type(std::span<const HierarchyVersion> hierarchy);

// What the install gathered for its launch.
struct LaunchInputs {
    std::span<const HierarchyVersion> hierarchy;
    const FeatureSet* features = nullptr;
    std::string_view main_class;
    std::span<const std::filesystem::path> class_files;  // canonical, client jar included
    const std::filesystem::path* natives_dir = nullptr;
    const std::optional<LoggingConfig>* logging = nullptr;
    std::optional<std::string_view> assets_index_name;
    const std::optional<std::filesystem::path>* virtual_dir = nullptr;  // with a legacy asset plan
    const std::filesystem::path* jvm_file = nullptr;
};

// The templates gathered, the logging argument appended (its file canonical), the launch
// paths made canonical (directories created first where missing) and the placeholders
// replaced in one scan of each text. Failures: "create dir: ", "canonicalize: " and a
// class file that cannot be written in the class path.
expected<Game, Error> build_game(const Installer& installer, const LaunchInputs& inputs);

}  // namespace qls::base

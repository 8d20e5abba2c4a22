#pragma once
// Installed Java runtimes worth probing, in the order they are preferred on equal terms.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qls::platform {

// Candidate "java" executables: each absolute PATH directory's "java" in PATH order,
// then $JAVA_HOME/bin/java, then <jvm_root>/*/bin/java sorted by name. Only paths naming
// an existing non-directory (links followed) are kept, and a path equal to an earlier one
// component by component (repeated "/" and "." ignored) is not repeated. Empty and
// relative PATH entries and a relative JAVA_HOME are skipped.
std::vector<std::filesystem::path> java_candidates(std::optional<std::string_view> path_value,
                                                   std::optional<std::string_view> java_home,
                                                   const std::filesystem::path& jvm_root);

// The same from the environment's PATH and JAVA_HOME and /usr/lib/jvm.
std::vector<std::filesystem::path> java_candidates();

// Whether two paths are equal component by component ("/" runs and "." ignored; names
// compared exactly).
bool same_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qls::platform

#pragma once
// Argument templates that do not come as lists from the version documents: the JVM
// arguments of versions with only a `minecraftArguments` text, that text's parts, and the
// logging configuration's argument.
#include <string>
#include <string_view>
#include <vector>

namespace qls::base {

// The five JVM arguments of a version with only `minecraftArguments`.
std::vector<std::string> default_jvm_arguments();

// The parts of a `minecraftArguments` text, split at runs of Unicode white space.
std::vector<std::string> split_legacy_arguments(std::string_view text);

// The logging `argument` with every "${path}" replaced by `path` (the configuration file's
// canonical path).
std::string logger_argument(std::string_view argument, std::string_view path);

}  // namespace qls::base

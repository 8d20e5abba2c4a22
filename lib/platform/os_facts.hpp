#pragma once
// What the version documents' rules and keys call this platform.
#include <string>
#include <string_view>

namespace qls::platform {

// `os.name` in library and argument rules.
inline constexpr std::string_view os_name = "linux";
// `os.arch` in rules.
inline constexpr std::string_view os_arch = "x86_64";
// What `${arch}` in a natives key becomes.
inline constexpr std::string_view arch_bits = "64";
// The key looked up in a library's `natives` map.
inline constexpr std::string_view natives_key = "linux";
// Classifier of the natives jars the LWJGL fix adds.
inline constexpr std::string_view natives_classifier = "natives-linux";
// Platform key of the vendor's Java runtime index.
inline constexpr std::string_view runtime_platform_key = "linux";
// The Java executable inside a vendor runtime, relative to its directory.
inline constexpr std::string_view runtime_java_executable = "bin/java";
// Separator of `${classpath}` and value of `${classpath_separator}`.
inline constexpr char class_path_separator = ':';

// `os.version` in rules: uname().release, read once per process (empty when uname fails).
const std::string& os_version();

}  // namespace qls::platform

#pragma once
// Reading the version a Java runtime reports for "-version", and whether it fits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qls::base {

// The quoted version text of the first line of `output` (the probe's standard error)
// that holds two double quotes, when the whole output is UTF-8; lines end at "\n", a
// "\r" before it dropped.
std::optional<std::string_view> quoted_java_version(std::string_view output);

// The major version a version text stands for: "1.8.0_292" is 8, "17.0.2" is 17,
// "8u292" is 8; absent when the text does not spell one ("17-ea", "1", "1.x.0").
std::optional<std::uint32_t> java_major_version(std::string_view version);

struct JvmFit {
    bool compatible = false;
    std::uint32_t major_distance = 0;
};

// Below 9 only the very major fits; from 9 on any later major fits too, the nearer the better.
JvmFit jvm_fit(std::uint32_t major, std::uint32_t required);

struct ProbedVersion {
    std::string version;
    std::uint32_t major = 0;
};

// The version text and major of a probe's standard error; absent when it gives none.
std::optional<ProbedVersion> parse_java_version_output(std::string_view output);

}  // namespace qls::base

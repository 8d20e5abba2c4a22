#pragma once
// Asking candidate Java runtimes for their version, all at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/jvm_policy.hpp"

namespace qls::base {

// How long the probes may take together before the ones still running are given up.
inline constexpr std::chrono::milliseconds jvm_probe_time_limit{3000};

// Runs every candidate's `file` with "-version" side by side (standard output discarded,
// standard error read) and fills `version`, `compatible` and `major_distance` of each
// one that exits with 0 and reports a version it can be read from. Candidates that fail
// to start, exit otherwise, say nothing readable or are still running at `time_limit`
// keep no version; a probe given up is killed and reaped, so it leaves no process behind.
void check_jvm(std::span<SelectedJvm> candidates, std::uint32_t required_major,
               std::chrono::milliseconds time_limit = jvm_probe_time_limit);

}  // namespace qls::base

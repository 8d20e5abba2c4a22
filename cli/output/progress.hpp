#pragma once
// The download progress display: four counters of a download become the suffix of the open
// human line, or a "download" record in machine mode.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "output/output.hpp"

namespace qls::output {

using ProgressClock = std::chrono::steady_clock;

// The four counters of one report: entries finished, entries in the batch, bytes received,
// bytes expected.
struct ProgressCounts {
    std::uint32_t count = 0;
    std::uint32_t total_count = 0;
    std::uint32_t size = 0;
    std::uint32_t total_size = 0;
};

// Seconds from `start` to `now` as a 32-bit float; a negative difference counts as 0.
float elapsed_seconds(ProgressClock::time_point start, ProgressClock::time_point now);

// The human suffix for a report `elapsed` seconds into the download: speed, percentage and
// entry counts while entries remain, speed, size and count when all are done.
std::string progress_suffix(const ProgressCounts& counts, float elapsed);

// Handles one report: times the download from its first report (`download_start`, cleared
// by the report that completes the batch), then prints nothing for size 0, else sets the
// suffix (human) or writes the record "download" with "count/total", "size/total", elapsed
// seconds and bytes per second (machine).
void log_download_progress(Output& out, std::optional<ProgressClock::time_point>& download_start,
                           ProgressClock::time_point now, const ProgressCounts& counts);

inline void log_download_progress(Output& out,
                                  std::optional<ProgressClock::time_point>& download_start,
                                  const ProgressCounts& counts) {
    log_download_progress(out, download_start, ProgressClock::now(), counts);
}

}  // namespace qls::output

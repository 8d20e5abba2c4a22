/*
 * Passes each download report to the output's progress display, together with the start time kept
 * in the state, which ties the separate reports of one download together.
 */
#include "start/progress_state.hpp"

namespace qls::start {

void ProgressState::on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                                std::uint32_t total_size) {
    log_download_progress(*this, count, total_count, size, total_size);
}

// A friend of ProgressState, since it hands over the private start time and reads the private
// clock anew for each report.
void log_download_progress(ProgressState& state, std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                           std::uint32_t total_size) {
    output::log_download_progress(*state.out_, state.download_start_, state.now_(),
                                  output::ProgressCounts{count, total_count, size, total_size});
}

}  // namespace qls::start

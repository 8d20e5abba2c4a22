#pragma once
// The download progress display as a download handler: each report becomes the suffix of the
// open human line or a "download" record. Owned by a caller that downloads on its own, or
// lent by reference where the same display serves several downloads.
#include <cstdint>
#include <functional>
#include <optional>

#include "download/handler.hpp"
#include "output/output.hpp"
#include "output/progress.hpp"

namespace qls::start {

// The monotonic clock the display reads; tests pass a clock of their own.
using ProgressNow = std::function<output::ProgressClock::time_point()>;

class ProgressState final : public download::Handler {
public:
    explicit ProgressState(output::Output& out, ProgressNow now = &output::ProgressClock::now)
        : out_(&out), now_(std::move(now)) {}

    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override;

    output::Output& out() const { return *out_; }
    // Absent while no download runs: set by a download's first report, cleared by its last.
    const std::optional<output::ProgressClock::time_point>& download_start() const { return download_start_; }

private:
    friend void log_download_progress(ProgressState& state, std::uint32_t count, std::uint32_t total_count,
                                      std::uint32_t size, std::uint32_t total_size);

    std::optional<output::ProgressClock::time_point> download_start_;
    output::Output* out_;
    ProgressNow now_;
};

// One report of a download: entries finished, entries in it, bytes received, bytes expected.
void log_download_progress(ProgressState& state, std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                           std::uint32_t total_size);

}  // namespace qls::start

/*
 * Drives the progress state with a hand-moved clock, so speeds and times come out exact. The first
 * report of a download starts its timer, later ones print the average since then, and the one that
 * completes the last entry clears the timer for the next download.
 */
#include "start/progress_state.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "output/capture.hpp"

namespace qls::start {
namespace {

using namespace std::chrono_literals;
using output::LogLevel;
using output::Mode;
using output::ProgressClock;
using output::testing::Capture;

// What a download does with its handler: reports as entries finish.
void download_three(download::Handler& handler, ProgressClock::time_point& now) {
    // This report with nothing done prints no record; it only sets the start time.
    handler.on_progress(0, 3, 0, 3'000'000);
    now += 2s;
    handler.on_progress(1, 3, 1'500'000, 3'000'000);
    now += 1s;
    handler.on_progress(3, 3, 3'000'000, 3'000'000);
}

TEST(ProgressState, ServesADownloadAsItsHandler) {
    ProgressClock::time_point now{};
    Capture human(Mode::Human);
    // The clock captures now by reference, so advancing the variable moves the state's time.
    ProgressState state(human.out, [&now] { return now; });
    human.out.log("fetch_version").line(LogLevel::Pending, "Fetching version 1.21");
    download_three(state, now);
    EXPECT_FALSE(state.download_start().has_value());
    // Speeds are averages since the start: 1.5 MB over 2 s is 750 kB/s, and 3 MB over 3 s is 1.0
    // MB/s.
    EXPECT_EQ(human.sink.bytes,
              "\r[  ..  ] Fetching version 1.21"
              "\r[  ..  ] Fetching version 1.21 -- 750.0 kB/s 50.0% (1/3)"
              "\r[  ..  ] Fetching version 1.21 -- 1.0 MB/s 3 MB (3)");

    // Lent to a forwarding handler, the same state times the next download from its own start.
    Capture machine(Mode::Machine);
    ProgressState lent(machine.out, [&now] { return now; });
    download::ForwardProgress forward(lent);
    lent.on_progress(0, 1, 0, 10);
    EXPECT_TRUE(lent.download_start().has_value());
    now += 10s;
    lent.on_progress(1, 1, 10, 10);
    download_three(forward, now);
    // The second download shows 2 s, not 12 s, because completing the first cleared its start.
    EXPECT_EQ(machine.sink.bytes,
              "download\t1/1\t10/10\t10\t1\n"
              "download\t1/3\t1500000/3000000\t2\t750000\n"
              "download\t3/3\t3000000/3000000\t3\t1000000\n");
}

}  // namespace
}  // namespace qls::start

/*
 * Checks how download counts and elapsed time become a progress text or a machine record. The
 * caller owns the optional start time: log_download_progress sets it at the first report, measures
 * later reports against it and clears it when the download completes. Times are passed in as plain
 * values, so the tests never wait.
 */
#include <gtest/gtest.h>

#include <vector>

#include "capture.hpp"
#include "output/progress.hpp"

namespace qls::output {
namespace {

using namespace std::chrono_literals;
using testing::Capture;

// The percentage comes from bytes, not files: 10 of 200 files but half the bytes gives 50.0%. Once
// all files are done, the percentage gives way to the bytes received and a single count.
TEST(ProgressSuffix, Texts) {
    struct Case {
        ProgressCounts counts;
        float elapsed;
        const char* expected;
    };
    // Speed is bytes divided by seconds, so 1'500'000 in 2 s is 750.0 kB/s. The unit changes to k
    // at exactly 1000, while exactly 1e9 still prints as 1000 M.
    const Case cases[] = {
        {{10, 200, 1'500'000, 3'000'000}, 2.0f, "750.0 kB/s 50.0% (10/200)"},
        {{200, 200, 3'000'000, 3'000'000}, 2.0f, "1.5 MB/s 3 MB (200)"},
        {{1, 2, 500, 1000}, 0.0f, "inf GB/s 50.0% (1/2)"},          // zero elapsed time
        {{1, 2, 500, 0}, 1.0f, "500.0  B/s 100.0% (1/2)"},           // zero total
        {{1, 2, 5000, 1000}, 1.0f, "5.0 kB/s 100.0% (1/2)"},         // more than expected
        {{3, 4, 999, 3000}, 1.0f, "999.0  B/s 33.3% (3/4)"},
        {{3, 4, 1000, 3000}, 1.0f, "1.0 kB/s 33.3% (3/4)"},
        {{3, 4, 2'500'000'000u, 4'000'000'000u}, 1.0f, "2.5 GB/s 62.5% (3/4)"},
        {{5, 5, 999, 999}, 0.5f, "2.0 kB/s 999  B (5)"},
        {{5, 5, 2500, 2500}, 1.0f, "2.5 kB/s 2 kB (5)"},             // half rounds to even
        {{5, 5, 1'000'000'000u, 0}, 4.0f, "250.0 MB/s 1000 MB (5)"},
        {{5, 5, 4'000'000'000u, 0}, 4.0f, "1000.0 MB/s 4 GB (5)"},  // 1e9 is still M
        {{5, 5, 4'000'000'000u, 0}, 2.0f, "2.0 GB/s 4 GB (5)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_suffix(c.counts, c.elapsed), c.expected);
    }
}

// Speeds are averages since the first report: 1'500'000 bytes after 7 - 5 = 2 s, then 3'000'000
// bytes after 8 - 5 = 3 s, which gives 1.0 MB/s.
TEST(ProgressDisplay, TimesEachDownloadFromItsFirstReport) {
    Capture cap(Mode::Human);
    std::optional<ProgressClock::time_point> start;
    const ProgressClock::time_point t0{};
    cap.out.log("download_resources").line(LogLevel::Pending, "Downloading");

    // A report with no bytes yet draws nothing, but it does start the timing.
    log_download_progress(cap.out, start, t0 + 5s, {0, 200, 0, 3'000'000});  // nothing shown
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(*start, t0 + 5s);
    log_download_progress(cap.out, start, t0 + 7s, {10, 200, 1'500'000, 3'000'000});
    log_download_progress(cap.out, start, t0 + 8s, {200, 200, 3'000'000, 3'000'000});
    // Completion clears the start, so the next download is timed from its own first report.
    EXPECT_FALSE(start.has_value());
    cap.out.log("resources_downloaded").line(LogLevel::Success, "Downloaded");

    EXPECT_EQ(cap.sink.bytes,
              "\r[  ..  ] Downloading"
              "\r[  ..  ] Downloading -- 750.0 kB/s 50.0% (10/200)"
              "\r[  ..  ] Downloading -- 1.0 MB/s 3 MB (200)"
              "\r[  OK  ] Downloaded -- 1.0 MB/s 3 MB (200)\n");

    // A completing report of size 0 prints nothing and still clears the timing.
    log_download_progress(cap.out, start, t0 + 9s, {1, 1, 0, 0});
    EXPECT_FALSE(start.has_value());
    // A clock that steps back counts as no time passed.
    start = t0 + 10s;
    // Clamped to zero, so a speed never comes out negative.
    EXPECT_EQ(elapsed_seconds(*start, t0 + 9s), 0.0f);
    EXPECT_EQ(elapsed_seconds(t0, t0 + 1500ms), 1.5f);
}

// The fields are files, bytes, elapsed seconds and bytes per second, without units or rounding to
// a prefix: 3000000 / 2.5 = 1200000. The opening report has no bytes and leaves no record.
TEST(ProgressDisplay, MachineRecord) {
    Capture cap(Mode::Machine);
    std::optional<ProgressClock::time_point> start;
    const ProgressClock::time_point t0{};
    log_download_progress(cap.out, start, t0, {0, 200, 0, 3'000'000});
    log_download_progress(cap.out, start, t0 + 2s, {10, 200, 1'500'000, 3'000'000});
    log_download_progress(cap.out, start, t0 + 2500ms, {200, 200, 3'000'000, 3'000'000});
    // The report before it completed and cleared the start, so this one begins a new download; 7
    // bytes in no time gives inf.
    log_download_progress(cap.out, start, t0 + 3s, {1, 2, 7, 0});  // first report: zero elapsed
    EXPECT_EQ(cap.sink.bytes,
              "download\t10/200\t1500000/3000000\t2\t750000\n"
              "download\t200/200\t3000000/3000000\t2.5\t1200000\n"
              "download\t1/2\t7/0\t0\tinf\n");
}

}  // namespace
}  // namespace qls::output

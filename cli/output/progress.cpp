/*
 * Times a download from its first report and shows its counters. `log_download_progress` is the
 * way in: it keeps the start time in the caller's optional, derives elapsed time and speed, and
 * passes them on as a suffix in human mode or as a record in machine mode. Only the suffix uses
 * scaled units; the record carries plain numbers.
 */
#include "output/progress.hpp"

#include <algorithm>
#include <charconv>

namespace qls::output {

namespace {

struct Scaled {
    float value;
    char unit;  // ' ', 'k', 'M' or 'G' (decimal units)
};

// The limits lie just below the round values so that one decimal does not round up to four digits:
// 999.5 becomes 0.9995 k, shown as 1.0. An infinite speed fails each test and comes out as "inf"
// with G.
Scaled scale(float v) {
    if (v <= 999.0f) return {v, ' '};
    if (v <= 999999.0f) return {v / 1000.0f, 'k'};
    if (v <= 1e9f) return {v / 1e6f, 'M'};
    return {v / 1e9f, 'G'};
}

void append_fixed(std::string& out, float v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

float speed_of(std::uint32_t size, float elapsed) {
    return static_cast<float>(size) / elapsed;  // 0 seconds gives an infinite speed
}

}  // namespace

float elapsed_seconds(ProgressClock::time_point start, ProgressClock::time_point now) {
    if (now <= start) return 0.0f;
    const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    const auto secs = d / 1'000'000'000;
    const auto nanos = d % 1'000'000'000;
    return static_cast<float>(secs) + static_cast<float>(nanos) / 1e9f;
}

// With 1500000 of 3000000 bytes after 2 seconds and 1 of 4 entries done, the result is "750.0 kB/s
// 50.0% (1/4)". Below the k range the unit is a space, which leaves two spaces before "B/s".
std::string progress_suffix(const ProgressCounts& c, float elapsed) {
    const Scaled speed = scale(speed_of(c.size, elapsed));
    std::string s;
    append_fixed(s, speed.value, 1);
    s += ' ';
    s += speed.unit;
    s += "B/s ";
    if (c.count != c.total_count) {
        // A total of 0 divides to infinity and shows as complete.
        const float ratio = std::min(static_cast<float>(c.size) / static_cast<float>(c.total_size), 1.0f);
        append_fixed(s, ratio * 100.0f, 1);
        s += "% (";
        append_value(s, c.count);
        s += '/';
        append_value(s, c.total_count);
        s += ')';
    } else {
        const Scaled size = scale(static_cast<float>(c.size));
        append_fixed(s, size.value, 0);
        s += ' ';
        s += size.unit;
        s += "B (";
        append_value(s, c.count);
        s += ')';
    }
    return s;
}

void log_download_progress(Output& out, std::optional<ProgressClock::time_point>& download_start,
                           ProgressClock::time_point now, const ProgressCounts& c) {
    if (!download_start) download_start = now;
    // Must be computed before the reset below empties the start time. The first report measures 0
    // seconds, so its speed is infinite.
    const float elapsed = elapsed_seconds(*download_start, now);
    // The next download is timed from its own first report.
    if (c.count == c.total_count) download_start.reset();
    // Comes after the timing steps, so a report without bytes still starts or clears the clock. It
    // also keeps 0 / 0 out of the speed.
    if (c.size == 0) return;

    if (!out.machine()) {
        out.set_suffix(progress_suffix(c, elapsed));
        return;
    }
    std::string counts = to_text(c.count) + '/' + to_text(c.total_count);
    std::string sizes = to_text(c.size) + '/' + to_text(c.total_size);
    out.log("download").arg(counts).arg(sizes).arg(elapsed).arg(speed_of(c.size, elapsed)).finish();
}

}  // namespace qls::output

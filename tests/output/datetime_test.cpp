/*
 * Checks the date texts built from a count of seconds, nanoseconds and a UTC offset, first with
 * fixed offsets and then with offsets looked up from the TZ variable. The zone test changes
 * process-wide state, so it must put TZ back and call tzset() again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "output/datetime.hpp"

namespace qls::output {
namespace {

TEST(DateTime, Forms) {
    // The offset shifts the shown time as well as the suffix: 7200 turns 09:05:07 into 11:05:07.
    // The fraction is cut to groups of three digits, so 120'000'000 ns gives .120, 1 ns gives
    // .000000001 and 0 gives no fraction.
    struct Case {
        DateTime t;
        const char* rfc;
        const char* c;
        const char* clock;
    };
    // 1686647107 is 2023-06-13T09:05:07Z.
    const Case cases[] = {
        {{1686647107, 0, 0}, "2023-06-13T09:05:07+00:00", "Tue Jun 13 09:05:07 2023", "09:05:07"},
        {{1686647107, 120'000'000, 7200}, "2023-06-13T11:05:07.120+02:00", "Tue Jun 13 11:05:07 2023",
         "11:05:07"},
        {{1686647107, 123'456'000, -19800}, "2023-06-13T03:35:07.123456-05:30",
         "Tue Jun 13 03:35:07 2023", "03:35:07"},
        {{1686647107, 1, 0}, "2023-06-13T09:05:07.000000001+00:00", "Tue Jun 13 09:05:07 2023",
         "09:05:07"},
        {{0, 0, 0}, "1970-01-01T00:00:00+00:00", "Thu Jan  1 00:00:00 1970", "00:00:00"},
        {{-1, 0, 0}, "1969-12-31T23:59:59+00:00", "Wed Dec 31 23:59:59 1969", "23:59:59"},
        {{951782400, 0, 0}, "2000-02-29T00:00:00+00:00", "Tue Feb 29 00:00:00 2000", "00:00:00"},
        {{1262304000, 0, -3600}, "2009-12-31T23:00:00-01:00", "Thu Dec 31 23:00:00 2009", "23:00:00"},
        {{-62135596800, 0, 0}, "0001-01-01T00:00:00+00:00", "Mon Jan  1 00:00:00 1", "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rfc3339(c.t), c.rfc);
        EXPECT_EQ(c_time(c.t), c.c);
        EXPECT_EQ(clock_time(c.t), c.clock);
    }
}

TEST(DateTime, LocalOffsetFollowsTheZoneRules) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "IST-05:30", 1);
    ::tzset();
    // POSIX zone strings count westwards, so IST-05:30 lies east of UTC: 5 * 3600 + 1800 = 19800.
    const DateTime t = local_time(1686647107, 5'000'000);
    EXPECT_EQ(t.offset, 19800);
    EXPECT_EQ(rfc3339(t), "2023-06-13T14:35:07.005+05:30");
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // June falls between the last Sundays of March and October, so summer time applies; the
    // January instant below gets +01:00.
    EXPECT_EQ(rfc3339(local_time(1686647107)), "2023-06-13T11:05:07+02:00");
    EXPECT_EQ(rfc3339(local_time(1672531200)), "2023-01-01T01:00:00+01:00");
    // Times before the epoch round down: -1 ms is second -1 plus 999 ms, not second 0 with a
    // negative fraction.
    EXPECT_EQ(rfc3339(local_time(std::chrono::system_clock::time_point{} + std::chrono::milliseconds(-1))),
              "1970-01-01T00:59:59.999+01:00");
    EXPECT_EQ(rfc3339(local_time_from_millis(-1)), "1970-01-01T00:59:59.999+01:00");
    EXPECT_EQ(rfc3339(local_time_from_millis(1686647107042)), "2023-06-13T11:05:07.042+02:00");

    // The ends of the range still give a text.
    const DateTime far = local_time_from_millis(std::numeric_limits<std::int64_t>::min());
    // Rounding down again: -9223372036854775808 ms is -9223372036854776 s plus 192 ms.
    EXPECT_EQ(far.nanos, 192'000'000u);
    EXPECT_FALSE(rfc3339(far).empty());
    EXPECT_FALSE(c_time(local_time(std::numeric_limits<std::int64_t>::max())).empty());

    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace qls::output

/*
 * Checks the conversion of a Unix time to calendar fields under several time zones, and what
 * happens outside the valid ranges.
 */
#include "platform/local_time.hpp"

#include <ctime>
#include <gtest/gtest.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

TEST(LocalTime, FieldsAndOffsetFollowTheTimeZone) {
    // TZ counts hours west of Greenwich, hence the flipped signs: "IST-5:30" makes 09:05 into
    // 14:35, while "XST11" takes it back to 22:05 on the 12th, a Monday.
    struct Case {
        const char* tz;
        int hour, minute;
        long offset;
        int day;
    } cases[] = {
        {"UTC0", 9, 5, 0, 13},
        {"IST-5:30", 14, 35, 5 * 3600 + 30 * 60, 13},
        {"XST11", 22, 5, -11 * 3600, 12},
    };
    for (const auto& c : cases) {
        // Restored at the end of each pass, so the tzset() after the loop rereads the original
        // zone.
        test::ScopedEnv tz("TZ", c.tz);
        ::tzset();
        auto t = local_time(1686647107);  // 2023-06-13T09:05:07Z, a Tuesday
        ASSERT_TRUE(t) << c.tz;
        EXPECT_EQ(t->year, 2023);
        EXPECT_EQ(t->month, 6);
        EXPECT_EQ(t->day, c.day) << c.tz;
        EXPECT_EQ(t->hour, c.hour) << c.tz;
        EXPECT_EQ(t->minute, c.minute) << c.tz;
        EXPECT_EQ(t->second, 7);
        EXPECT_EQ(t->utc_offset_seconds, c.offset) << c.tz;
        EXPECT_EQ(weekday_abbreviation(t->weekday), c.day == 13 ? "Tue" : "Mon");
        EXPECT_EQ(month_abbreviation(t->month), "Jun");
    }
    ::tzset();
}

TEST(LocalTime, InstantBeyondTheCalendarIsAnError) {
    // The year would not fit the calendar's int field.
    EXPECT_FALSE(local_time(INT64_MAX));
    EXPECT_TRUE(local_time(0));
    EXPECT_EQ(month_abbreviation(0), "");
    EXPECT_EQ(weekday_abbreviation(7), "");
}

}  // namespace
}  // namespace qls::platform

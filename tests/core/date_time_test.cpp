#include "core/date_time.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"

namespace qls {
namespace {

// One accepted input. The written form is what the formatter must give back, which often differs
// from the input: a zero offset becomes "Z" and a space separator becomes "T".
struct ReadCase {
    std::string text;
    std::string written;
    // Seconds east of UTC, negative to the west: "-0530" is -(5 * 3600 + 30 * 60) = -19800.
    std::int32_t offset;
};

class DateTimeRead : public testing::TestWithParam<ReadCase> {};

TEST_P(DateTimeRead, ReadsAndWritesBack) {
    const ReadCase& c = GetParam();
    auto parsed = parse_date_time_lenient(c.text);
    // Parsing must have succeeded before the lines below dereference the result; the error text in
    // the message is read only when it failed.
    ASSERT_TRUE(parsed) << c.text << ": " << date_time_error_text(parsed.error());
    EXPECT_EQ(parsed->offset_seconds, c.offset) << c.text;
    EXPECT_EQ(format_date_time(*parsed), c.written) << c.text;
    // The written form reads back to the same value.
    auto again = parse_date_time_lenient(c.written);
    ASSERT_TRUE(again) << c.written;
    // Compares the whole value, so the formatter may not drop anything the parser kept. For ".5"
    // that means 500000000 nanoseconds, written as ".500" and read back as the same number.
    EXPECT_EQ(*again, *parsed) << c.written;
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, DateTimeRead,
    testing::Values(ReadCase{"2019-06-24T12:03:11+00:00", "2019-06-24T12:03:11Z", 0},
                    ReadCase{"2013-04-18T22:30:21+0000", "2013-04-18T22:30:21Z", 0},
                    ReadCase{"2021-06-01T10:00:00-0530", "2021-06-01T10:00:00-05:30", -19800},
                    ReadCase{"2021-06-01T10:00:00", "2021-06-01T10:00:00Z", 0},
                    ReadCase{"2021-06-01 10:00:00", "2021-06-01T10:00:00Z", 0},
                    ReadCase{"2021-06-01t10:00:00z", "2021-06-01T10:00:00Z", 0},
                    ReadCase{"2021-06-01T10:00:00.5+02:00", "2021-06-01T10:00:00.500+02:00", 7200},
                    ReadCase{"2021-06-01T10:00:00.123456789123Z", "2021-06-01T10:00:00.123456789Z", 0},
                    ReadCase{"2021-06-01T10:00:00.000120Z", "2021-06-01T10:00:00.000120Z", 0},
                    ReadCase{"2021-06-01T10:00:00.000000001Z", "2021-06-01T10:00:00.000000001Z", 0},
                    ReadCase{"2021-06-01T10:00:00.000Z", "2021-06-01T10:00:00Z", 0},
                    ReadCase{"2021-06-01T10:00:00-00:00", "2021-06-01T10:00:00Z", 0},
                    ReadCase{"2021-06-01T10:00:00\xE2\x88\x92"
                             "01:30",
                             "2021-06-01T10:00:00-01:30", -5400},
                    ReadCase{"2021-06-01T10:00:00+23:59", "2021-06-01T10:00:00+23:59", 86340},
                    ReadCase{"2020-02-29T00:00:00Z", "2020-02-29T00:00:00Z", 0},
                    ReadCase{"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z", 0},
                    ReadCase{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", 0},
                    ReadCase{"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z", 0},
                    ReadCase{"2016-12-31T10:17:60.25+01:00", "2016-12-31T10:17:60.250+01:00", 3600}),
    test::name_by(&ReadCase::text));

struct FailCase {
    std::string text;
    // The error the parser must report, even where the text has further faults.
    DateTimeError error;
};

class DateTimeFail : public testing::TestWithParam<FailCase> {};

TEST_P(DateTimeFail, ReportsTheDecidingCheck) {
    const FailCase& c = GetParam();
    auto parsed = parse_date_time_lenient(c.text);
    // The message is evaluated only when the assertion fails, which means a value is present, so
    // dereferencing the result there is valid.
    ASSERT_FALSE(parsed) << c.text << " gave " << format_date_time(*parsed);
    // Compares message texts so that a mismatch prints readable words. This tells the errors apart
    // only because the four texts differ, which DateTimeErrorText pins.
    EXPECT_EQ(date_time_error_text(parsed.error()), date_time_error_text(c.error)) << c.text;
}

using E = DateTimeError;
INSTANTIATE_TEST_SUITE_P(
    Refused, DateTimeFail,
    testing::Values(
        // The "Z" retry fails too: the first failure is reported.
        FailCase{"2021-06-01T10:00:00+01", E::too_short},
        FailCase{"2021-06-01T10:00:00+01:", E::too_short},
        FailCase{"2021-06-01T10:00:00+01:3", E::too_short},
        FailCase{"2021-06-01T10:00:00.", E::too_short},
        FailCase{"", E::too_short}, FailCase{"abc", E::too_short}, FailCase{"2021-06-01", E::too_short},
        FailCase{"2021-06-01T10:00:0", E::too_short},
        // The retried "+24:00" is out of range: the first failure is reported.
        FailCase{"2021-06-01T10:00:00+2400", E::invalid_characters},
        FailCase{"2021-06-01T10:00:00+00000", E::invalid_characters},
        FailCase{"2021-06-01T10:00:00+0160", E::invalid_characters},
        FailCase{"2021-06-01T10:00:00.x", E::invalid_characters},
        FailCase{"2021-06-01X10:00:00Z", E::invalid_characters},
        FailCase{"2021/06/01T10:00:00Z", E::invalid_characters},
        FailCase{"2021-06-01T10-00:00Z", E::invalid_characters},
        FailCase{"2021-06-01T10:00:00+01x00", E::invalid_characters},
        FailCase{"2021-06-01T10:00:00 +01:00", E::invalid_characters},
        // A four-character tail that is not all ASCII gets no retry.
        FailCase{"2021-06-01T10:00:00+\xC3\xA9"
                 "00",
                 E::invalid_characters},
        FailCase{"2021-06-01T10:00:00+0\xE2\x88\x92", E::invalid_characters},
        FailCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                 E::invalid_characters},
        // The hour is judged before the offset, so no retry is made.
        FailCase{"2021-06-01T25:00:00+0100", E::out_of_range},
        FailCase{"2021-06-01T10:60:00Z", E::out_of_range},
        FailCase{"2021-06-01T10:00:61Z", E::out_of_range},
        // The date is judged before the separator and the time.
        FailCase{"2021-13-01Tgarbage!", E::out_of_range},
        FailCase{"2021-13-01T10:00:00Z", E::out_of_range}, FailCase{"2021-02-29T10:00:00Z", E::out_of_range},
        FailCase{"1900-02-29T10:00:00Z", E::out_of_range}, FailCase{"2021-04-31T10:00:00Z", E::out_of_range},
        FailCase{"2021-00-10T10:00:00Z", E::out_of_range}, FailCase{"2021-01-00T10:00:00Z", E::out_of_range},
        FailCase{"2021-06-01T10:00:00+01:60", E::out_of_range},
        FailCase{"2021-06-01T10:00:00+24:00", E::out_of_range},
        FailCase{"2021-06-01T10:00:00-99:00", E::out_of_range},
        FailCase{"2021-06-01T10:00:00Zjunk", E::trailing_input},
        // Trailing input is judged before the 24-hour limit of the offset.
        FailCase{"2021-06-01T10:00:00+24:00x", E::trailing_input},
        FailCase{"2021-06-01T10:00:00+01:000", E::trailing_input}),
    test::name_by(&FailCase::text));

TEST(DateTimeErrorText, HasTheFourMessages) {
    EXPECT_EQ(date_time_error_text(E::out_of_range), "input is out of range");
    EXPECT_EQ(date_time_error_text(E::invalid_characters), "input contains invalid characters");
    EXPECT_EQ(date_time_error_text(E::too_short), "premature end of input");
    EXPECT_EQ(date_time_error_text(E::trailing_input), "trailing input");
}

TEST(DateTimeRead, HoldsALeapSecondAsSecond59WithAFullSecondOfFraction) {
    // The field for the second stays at 59 and the extra second moves into the fraction:
    // 1000000000 + 500000000 = 1500000000 nanoseconds. Code that reads the nanosecond field must
    // therefore expect values of a full second and more; the formatter turns them back into ":60".
    auto parsed = parse_date_time_lenient("2016-12-31T23:59:60.5Z");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->second, 59);
    EXPECT_EQ(parsed->nanosecond, 1500000000u);
}

TEST(DateTimeRead, KeepsTheLocalFieldsAndTheOffset) {
    auto parsed = parse_date_time_lenient("2021-06-01T10:20:30.000000007-0530");
    ASSERT_TRUE(parsed);
    // The fields stay in local time and are not shifted to UTC: the hour remains 10 although the
    // offset is -19800. The nine fraction digits ending in 7 are 7 nanoseconds.
    EXPECT_EQ(*parsed, (DateTime{2021, 6, 1, 10, 20, 30, 7, -19800}));
}

TEST(DateTimeWrite, HandlesValuesNoTextProduces) {
    // Years outside four digits carry their sign; an offset with seconds rounds to the minute.
    EXPECT_EQ(format_date_time(DateTime{12345, 1, 2, 3, 4, 5, 0, 0}), "+12345-01-02T03:04:05Z");
    // The padding to four digits does not count the sign, so -44 becomes "-0044".
    EXPECT_EQ(format_date_time(DateTime{-44, 3, 15, 12, 0, 0, 0, 0}), "-0044-03-15T12:00:00Z");
    // 3629 seconds are 60 minutes and 29 seconds, which rounds down to 01:00.
    EXPECT_EQ(format_date_time(DateTime{2021, 6, 1, 0, 0, 0, 0, 3600 + 29}), "2021-06-01T00:00:00+01:00");
    // Half a minute rounds away from zero: 3630 seconds are 60.5 minutes, giving 61 minutes, and
    // the sign is kept, hence "-01:01".
    EXPECT_EQ(format_date_time(DateTime{2021, 6, 1, 0, 0, 0, 0, -(3600 + 30)}), "2021-06-01T00:00:00-01:01");
}

}  // namespace
}  // namespace qls

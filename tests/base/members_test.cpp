// Date-time and regular-expression members: read in every kind, written back in their fixed form.
#include <gtest/gtest.h>

#include "base/date_time_json.hpp"
#include "base/regex_json.hpp"
#include "read_kinds.hpp"

namespace {

namespace json = qls::json;
using read_kinds::fails;
using read_kinds::read_all;

// Both members are optional, so a document may give one alone, and the writer leaves an empty one
// out: with just re set the text has no time member.
struct Holder {
    std::optional<qls::DateTime> time;
    std::optional<qls::Regex> re;
    bool operator==(const Holder&) const = default;
};

}  // namespace

// A specialization of qls::json::Record cannot stand inside the unnamed namespace, which is why
// that namespace is closed before it and reopened after.
template <>
struct qls::json::Record<Holder> {
    static constexpr std::string_view name = "Holder";
    static constexpr auto members =
        std::make_tuple(json::optional("time", &Holder::time), json::optional("re", &Holder::re));
};

namespace {

// The text goes between the quotes unescaped, so it must hold no quote or backslash. The same
// helper builds the expected output.
std::string time_member(const std::string& text) { return R"({"time":")" + text + "\"}"; }

TEST(DateTimeMember, ReadsLenientlyAndWritesTheFixedForm) {
    struct Case {
        const char* text;
        const char* written;
    };
    // A missing offset is read as UTC. The fraction .5 is written with three digits, while twelve
    // digits keep the first nine. The second 60 of a leap second survives the round trip.
    const Case cases[] = {
        {"2019-06-24T12:03:11+00:00", "2019-06-24T12:03:11Z"},
        {"2013-04-18T22:30:21+0000", "2013-04-18T22:30:21Z"},
        {"2021-06-01T10:00:00-0530", "2021-06-01T10:00:00-05:30"},
        {"2021-06-01 10:00:00", "2021-06-01T10:00:00Z"},
        {"2021-06-01t10:00:00z", "2021-06-01T10:00:00Z"},
        {"2021-06-01T10:00:00.5+02:00", "2021-06-01T10:00:00.500+02:00"},
        {"2021-06-01T10:00:00.123456789123Z", "2021-06-01T10:00:00.123456789Z"},
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
    };
    for (const Case& c : cases) {
        auto h = read_all<Holder>(time_member(c.text));
        ASSERT_TRUE(h && h->time) << c.text;
        EXPECT_EQ(*json::to_string(*h), time_member(c.written)) << c.text;
    }
    // Escapes are decoded before the text is parsed.
    EXPECT_EQ(read_all<Holder>(R"({"time":"2021-06-01\u005410:00:00Z"})")->time,
              read_all<Holder>(time_member("2021-06-01T10:00:00Z"))->time);
    EXPECT_FALSE(read_all<Holder>(R"({"time":null})")->time);
}

TEST(DateTimeMember, Failures) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Shape and value fail differently: an hour of 25 is well formed but out of range, as is 29
    // February in 2021, which is no leap year. The offset +2400 counts as invalid characters
    // instead.
    const Case cases[] = {
        {"2021-06-01T10:00:00+01", "premature end of input"},
        {"2021-06-01", "premature end of input"},
        {"", "premature end of input"},
        {"2021-06-01T10:00:00+2400", "input contains invalid characters"},
        {"2021-06-01T10:00:00+00000", "input contains invalid characters"},
        {"2021-06-01T10:00:00+0\xC3\xA9", "input contains invalid characters"},
        {"2021-06-01T25:00:00+0100", "input is out of range"},
        {"2021-02-29T10:00:00Z", "input is out of range"},
        {"2021-06-01T10:00:00Zjunk", "trailing input"},
    };
    for (const Case& c : cases) read_all<Holder>(time_member(c.text), fails(c.message, "time"));
    read_all<Holder>(R"({"time":5})",
                     fails("invalid type: integer `5`, expected an RFC 3339 formatted date and time string", "time"));
    read_all<Holder>(R"({"time":nul})", fails("expected ident", "time"));
}

TEST(RegexMember, CompilesWhenRead) {
    auto h = read_all<Holder>(R"({"re":"^10\\."})");
    ASSERT_TRUE(h && h->re);
    EXPECT_EQ(h->re->source(), "^10\\.");
    EXPECT_EQ(*json::to_string(*h), R"({"re":"^10\\."})");
    auto empty = read_all<Holder>(R"({"re":""})");
    // An empty pattern is a present regex that matches in any text, unlike null, which leaves the
    // member empty.
    ASSERT_TRUE(empty && empty->re);
    EXPECT_TRUE(empty->re->search("anything"));
    EXPECT_FALSE(read_all<Holder>(R"({"re":null})")->re);
    read_all<Holder>(R"({"re":10})", fails("invalid type: integer `10`, expected a string regex", "re"));
}

TEST(RegexMember, PatternThatDoesNotCompileFailsQuietly) {
    // Capturing ends before the first ASSERT below, which could return early and leave stderr
    // redirected.
    testing::internal::CaptureStderr();
    read_all<Holder>(R"({"re":"["})", fails("regex parse error:\n    [\n    ^\nerror: missing ]", "re"));
    // JSON decodes \n to a real line break, so the pattern has two lines and the message shows
    // them numbered between dividers. The caret stands three columns in, below the bracket that
    // follows the line number.
    auto lines = kinds::read_as<Holder>(kinds::Kind::file, R"({"re":"a\n(b"})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(lines.value);
    const std::string divider(79, '~');
    EXPECT_EQ(read_kinds::without_position(lines.message),
              "regex parse error:\n" + divider + "\n1: a\n2: (b\n   ^\n" + divider + "\nerror: missing )");
    EXPECT_EQ(lines.path, "re");
}

}  // namespace

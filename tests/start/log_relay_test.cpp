#include "start/log_relay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/capture.hpp"
#include "records.hpp"

namespace qls::start {
namespace {

using output::LogLevel;
using output::Mode;
using output::testing::Capture;
using testing::split_records;

std::vector<std::string> relay_machine(const std::vector<std::string>& lines) {
    const testing::UtcTime utc;
    Capture cap(Mode::Machine);
    LogRelay relay(cap.out);
    for (const std::string& l : lines) relay.line(l);
    relay.finish();
    return split_records(cap.sink.bytes);
}

// The order of the checks decides, not the position in the text: WARN is tried before ERROR, and
// ERROR before FATAL. So "FATAL but also ERROR" is an error, not a fatal. Matching is
// case-sensitive, and a line without any of the words, even an empty one, is info.
TEST(PlainLevel, FirstMatchingWordWins) {
    const std::pair<std::string, LogLevel> cases[] = {
        {"[main/INFO]: Loading", LogLevel::RawInfo},
        {"[main/WARN]: careful", LogLevel::RawWarn},
        {"ERROR and WARN together", LogLevel::RawWarn},
        {"[main/ERROR]: broken", LogLevel::RawError},
        {"SEVERE: old style", LogLevel::RawFatal},
        {"FATAL crash", LogLevel::RawFatal},
        {"FATAL but also ERROR", LogLevel::RawError},
        {"warn error fatal in lower case", LogLevel::RawInfo},
        {"", LogLevel::RawInfo},
    };
    for (const auto& [line, level] : cases) EXPECT_EQ(guess_plain_level(line), level) << line;
}

// The whole text must be one optional sign followed by digits, otherwise the result is 0. A value
// one past INT64_MAX also gives 0 instead of wrapping or clamping. INT64_MIN must still parse,
// although its magnitude does not fit a positive 64-bit integer, so negating after parsing would
// lose it.
TEST(Timestamp, SignedMillisecondsOrZero) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1700000000000", 1700000000000}, {"+12", 12}, {"-12", -12}, {"0", 0},
        {"", 0}, {"+", 0}, {"-", 0}, {"+-1", 0}, {" 1", 0}, {"12a", 0}, {"1.5", 0},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_timestamp(text), want) << text;
}

// The extreme values need years of more than four digits, printed with a sign. The fraction counts
// forward from the second below: -9223372036854775808 ms is -9223372036854776 s plus 192 ms, hence
// ".192" in the second record.
TEST(LogRelay, ExtremeTimestampsPrint) {
    const auto got = relay_machine({"<log4j:Event timestamp=\"9223372036854775807\"></log4j:Event>\n",
                                    "<log4j:Event timestamp=\"-9223372036854775808\"></log4j:Event>\n"});
    ASSERT_EQ(got.size(), 2u);
    // A search limited to position 0 is a prefix test; the empty columns that follow the time are
    // left out of it.
    EXPECT_EQ(got[0].rfind("log_xml\tinfo\t+292278994-08-17T07:12:55.807+00:00", 0), 0u) << got[0];
    EXPECT_EQ(got[1].rfind("log_xml\tinfo\t-292275055-05-16T16:47:04.192+00:00", 0), 0u) << got[1];
}

// Covers the switch from plain to XML reading. Before the first event even a blank line gives a
// record; afterwards blank lines between events give none. The last event has no line feed, so it
// also shows that the end of input needs no terminator.
TEST(LogRelay, PlainLinesUntilTheFirstEventThenXml) {
    const std::vector<std::string> got = relay_machine({
        "  Starting game \r\n",
        "\n",
        "bad byte \xff\xfe here\n",
        "   <log4j:Event logger=\"quillstone.world.Game\" timestamp=\"1700000000000\" level=\"INFO\" "
        "thread=\"Render thread\">\n",
        "  <log4j:Message><![CDATA[Test world game started]]></log4j:Message>\n",
        "</log4j:Event>\n",
        "\n",
        "<log4j:Event logger=\"g\" timestamp=\"1700000000100\" level=\"INFO\" thread=\"main\">"
        "<log4j:Message><![CDATA[single line event]]></log4j:Message></log4j:Event>\n",
        "<log4j:Event logger=\"quillstone.world.Split\"\n",
        "    timestamp=\"1700000000200\" level=\"WARN\" thread=\"Worker-1\">\n",
        "  <log4j:Message><![CDATA[event split over lines]]></log4j:Message>\n",
        "</log4j:Event>\n",
        "<log4j:Event logger=\"g\" timestamp=\"1700000000300\" level=\"INFO\" thread=\"main\">\n",
        "  <log4j:Message><![CDATA[first line of message\n",
        "second line of message]]></log4j:Message>\n",
        "</log4j:Event>\n",
        "<log4j:Event logger=\"g\" timestamp=\"1700000000500\" level=\"NOTICE\" thread=\"main\">"
        "<log4j:Message>unknown level &amp; no CDATA</log4j:Message></log4j:Event>\n",
        "<log4j:Event logger=\"g\" timestamp=\"soon\" level=\"FATAL\" thread=\"main\">"
        "<log4j:Message><![CDATA[bad timestamp]]></log4j:Message></log4j:Event>\n",
        "<log4j:Event logger=\"g\" timestamp=\"0\" level=\"WARN\" thread=\"main\"/>\n",
        "plain text after xml \xc3\n",
        "<log4j:Event timestamp=\"-1000\" level=\"DEBUG\"><log4j:Message> last </log4j:Message>"
        "</log4j:Event>",
    });
    // Each invalid byte becomes its own U+FFFD, so "\xff\xfe" gives two. A line break inside a
    // message is written as a backslash and "n" to keep one record on one line. The unknown level
    // NOTICE falls back to info, the timestamp "soon" reads as 0 and prints as 1970, and "&amp;"
    // is passed on undecoded. A zero fraction is omitted: 1700000000000 ends in ":20",
    // 1700000000100 in ":20.100".
    const std::vector<std::string> want = {
        "log_raw\tStarting game",
        "log_raw\t",
        "log_raw\tbad byte \xef\xbf\xbd\xef\xbf\xbd here",
        "log_xml\tinfo\t2023-11-14T22:13:20+00:00\tquillstone.world.Game\tRender thread\tTest world game started",
        "log_xml\tinfo\t2023-11-14T22:13:20.100+00:00\tg\tmain\tsingle line event",
        "log_xml\twarn\t2023-11-14T22:13:20.200+00:00\tquillstone.world.Split\tWorker-1\tevent split over lines",
        "log_xml\tinfo\t2023-11-14T22:13:20.300+00:00\tg\tmain\tfirst line of message\\nsecond line of message",
        "log_xml\tinfo\t2023-11-14T22:13:20.500+00:00\tg\tmain\tunknown level &amp; no CDATA",
        "log_xml\tfatal\t1970-01-01T00:00:00+00:00\tg\tmain\tbad timestamp",
        "log_xml\twarn\t1970-01-01T00:00:00+00:00\tg\tmain\t",
        "log_xml\tinfo\tNOW\t\t_stdout_\tplain text after xml \xef\xbf\xbd",
        "log_xml\tdebug\t1969-12-31T23:59:59+00:00\t\t\tlast",
    };
    EXPECT_EQ(got, want);
}

TEST(LogRelay, ThrowableLinesInBothModes) {
    const testing::UtcTime utc;
    const std::vector<std::string> lines = {
        "<log4j:Event logger=\"g\" timestamp=\"1700000000400\" level=\"ERROR\" thread=\"main\">\n",
        "  <log4j:Message><![CDATA[event with a throwable]]></log4j:Message>\n",
        "  <log4j:Throwable><![CDATA[java.lang.IllegalStateException: failure\n",
        "\tat quillstone.world.Game.run(Game.java:1)\n",
        "]]></log4j:Throwable>\n",
        "</log4j:Event>\n",
    };
    Capture machine(Mode::Machine);
    Capture human(Mode::Human, 0, /*terminal=*/false, /*color=*/true);
    for (Capture* cap : {&machine, &human}) {
        LogRelay relay(cap->out);
        for (const std::string& l : lines) relay.line(l);
        relay.finish();
    }
    EXPECT_EQ(machine.sink.bytes,
              "log_xml\terror\t2023-11-14T22:13:20.400+00:00\tg\tmain\tevent with a throwable\t"
              "java.lang.IllegalStateException: failure\\n\\tat quillstone.world.Game.run(Game.java:1)\n");
    EXPECT_EQ(human.sink.bytes,
              "\r\x1b[31m[22:13:20] [main] [ERROR] event with a throwable\x1b[0m\n"
              "\r\x1b[31m    java.lang.IllegalStateException: failure\n"
              "\tat quillstone.world.Game.run(Game.java:1)\x1b[0m\n");
}

TEST(LogRelay, HumanLinesCarryTheirLevelColours) {
    const testing::UtcTime utc;
    Capture cap(Mode::Human, 0, false, true);
    LogRelay relay(cap.out);
    for (const char* l : {"[WARN] a\n", "[ERROR] b\n", "SEVERE c\n", "info d\n"}) relay.line(l);
    relay.line("<log4j:Event timestamp=\"1700000000000\" level=\"WARN\" thread=\"t\">"
               "<log4j:Message>m</log4j:Message></log4j:Event>\n");
    EXPECT_EQ(cap.sink.bytes,
              "\r\x1b[33m[WARN] a\x1b[0m\n\r\x1b[31m[ERROR] b\x1b[0m\n\r\x1b[1;31mSEVERE c\x1b[0m\n"
              "\rinfo d\n\r\x1b[33m[22:13:20] [t] [WARN] m\x1b[0m\n");
}

// When held text turns out not to be XML, it is printed as raw lines, one for each input line and
// trimmed, and reading starts afresh. That differs from loose text that does parse, which becomes
// a "_stdout_" event: in the first case the broken event is log_raw, but the line after it is
// log_xml.
TEST(LogRelay, BrokenXmlShowsAsPlainTextAndLaterLinesGoOn) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> want;
    };
    // A valid event placed after the break proves that the relay recovered. Placed before it, it
    // makes sure the relay is already reading XML.
    const std::string good =
        "<log4j:Event logger=\"g\" timestamp=\"0\" level=\"INFO\" thread=\"main\">"
        "<log4j:Message>ok</log4j:Message></log4j:Event>\n";
    const std::string good_record = "log_xml\tinfo\t1970-01-01T00:00:00+00:00\tg\tmain\tok";
    const Case cases[] = {
        {"syntax error inside an event",
         {good,
          "<log4j:Event logger=\"g\" level=\"INFO\" <<not xml>> thread=\"main\">\n",
          "after the syntax error\n", good},
         {good_record,
          "log_raw\t<log4j:Event logger=\"g\" level=\"INFO\" <<not xml>> thread=\"main\">",
          "log_xml\tinfo\tNOW\t\t_stdout_\tafter the syntax error", good_record}},
        {"an event broken on its third line shows whole",
         {"<log4j:Event logger=\"g\"\n", "  level=\"WARN\">\n", "<log4j:Message>a < b</log4j:Message>\n", good},
         {"log_raw\t<log4j:Event logger=\"g\"", "log_raw\tlevel=\"WARN\">",
          "log_raw\t<log4j:Message>a < b</log4j:Message>", good_record}},
        {"events before the break on the same line still print",
         {"<log4j:Event><log4j:Message>first</log4j:Message></log4j:Event> stray 1 < 2\n", good},
         {"log_xml\tinfo\t1970-01-01T00:00:00+00:00\t\t\tfirst", "log_raw\tstray 1 < 2", good_record}},
        {"a plain line holding markup-like text stays one line",
         {good, "Loading 5 < 10 [ERROR]\n", good},
         {good_record, "log_raw\tLoading 5 < 10 [ERROR]", good_record}},
        {"an event the game never finished shows at the end",
         {good, "<log4j:Event logger=\"g\">\n", "<log4j:Message><![CDATA[crash repo"},
         {good_record, "log_raw\t<log4j:Event logger=\"g\">", "log_raw\t<log4j:Message><![CDATA[crash repo"}},
    };
    for (const Case& c : cases) EXPECT_EQ(relay_machine(c.lines), c.want) << c.name;
}

// An event that never closes must not make the relay hold text without limit. At the cap the held
// text is released as raw lines, and the later lines are read as if no event were open.
TEST(LogRelay, UnfinishedEventsAreCappedAtOneMebibyte) {
    const std::string filler(63, 'x');  // 64 bytes a line with its line feed
    // Runs once with open element text and once with open CDATA, since the cap has to hold in both
    // parsing states.
    for (const bool cdata : {false, true}) {
        std::vector<std::string> lines = {"<log4j:Event><log4j:Message>" + std::string(cdata ? "<![CDATA[" : "") + "\n"};
        // 16384 lines of 64 bytes fill the mebibyte exactly; the 10 extra ones push past the cap,
        // together with the opening line.
        const std::size_t count = (std::size_t{1} << 20) / 64 + 10;
        for (std::size_t i = 0; i < count; ++i) lines.push_back(filler + "\n");
        lines.push_back("<log4j:Event timestamp=\"0\"><log4j:Message>after</log4j:Message></log4j:Event>\n");
        const std::vector<std::string> got = relay_machine(lines);
        ASSERT_GE(got.size(), 3u);
        // Everything up to the cap came out as plain lines, nothing was lost or doubled.
        std::size_t raw = 0, stray = 0;
        // Each comparison adds 0 or 1, so the sums count the filler lines by the form they were
        // printed in.
        for (const std::string& r : got) {
            raw += r == "log_raw\t" + filler;
            stray += r == "log_xml\tinfo\tNOW\t\t_stdout_\t" + filler;
        }
        EXPECT_EQ(got.front().rfind("log_raw\t<log4j:Event><log4j:Message>", 0), 0u) << cdata;
        // The bound leaves a few lines of room, so the test does not fix the exact line at which
        // the cap strikes.
        EXPECT_GT(raw, (std::size_t{1} << 20) / 64 - 10) << cdata;
        EXPECT_EQ(got.back(), "log_xml\tinfo\t1970-01-01T00:00:00+00:00\t\t\tafter") << cdata;
        // The lines after the cap are read afresh, as stray text between events.
        EXPECT_EQ(raw + stray, count) << cdata;
        // The two records besides the fillers are the opening line and the final event.
        EXPECT_EQ(got.size(), count + 2) << cdata;
    }
}

}  // namespace
}  // namespace qls::start

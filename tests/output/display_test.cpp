#include <gtest/gtest.h>

#include "output/display.hpp"

namespace elsewhere {
// A type of another module that joins the display form by declaring its own hook.
struct Coordinate {
    std::string group, artifact;
};
void append_display(std::string& out, const Coordinate& c) { out += c.group + ":" + c.artifact; }
}  // namespace elsewhere

namespace qls::output {
namespace {

TEST(Display, LossyUtf8) {
    struct Case {
        std::string in, out;
    };
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + R + "b"},
        {"\xC3", R},                              // cut at the end
        {"\xE2\x82" "x", R + "x"},                // one replacement for the incomplete prefix
        {"\xC0\xAF", R + R},                      // overlong lead bytes are single errors
        {"\xED\xA0\x80", R + R + R},              // surrogates are invalid
        {"\xF4\x90\x80\x80", R + R + R + R},      // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        std::string out;
        append_utf8_lossy(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(Display, HumanTextsShowControlCharactersEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text, tab\tand h\xC3\xA9llo \xE2\x82\xAC", "plain text, tab\tand h\xC3\xA9llo \xE2\x82\xAC"},
        {"\x1b]2;owned\x07\x1b[2J\r\nfake line", "\\x1b]2;owned\\x07\\x1b[2J\\x0d\\x0afake line"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\x1f\x01", "\\x1f\\x01"},
        // C1 controls encoded as UTF-8, and bytes that are no UTF-8 at all (an 8-bit CSI).
        {"csi\xC2\x9B" "2J \xC2\x80 \xC2\x9F \xC2\xA0", "csi\\u{9b}2J \\u{80} \\u{9f} \xC2\xA0"},
        {"lone\x9B" "2J \xC3", "lone\\x9b2J \\xc3"},
        {"a backslash \\x1b stays", "a backslash \\x1b stays"},
        // Bidirectional embeddings, overrides and isolates reorder what follows them; their
        // neighbours in the same blocks are ordinary characters.
        {"1.21\xE2\x80\xAE" "cod.exe\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xAA\xE2\x81\xA8",
         "1.21\\u{202e}cod.exe\\u{2066}x\\u{2069} \\u{202a}\\u{2068}"},
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        escape_human(out, c.in);
        EXPECT_EQ(out, "<" + c.out) << c.out;
    }
}

// Captured program output: its lines stay lines, each further one under the first.
TEST(Display, HumanLinesKeepTheirLineFeeds) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"one\ntwo\tt\n", "one\n  two\tt"},
        {"one\n\nthree", "one\n  \n  three"},
        {"\x1b[2J\r\n\xFF", "\\x1b[2J\\x0d\n  \\xff"},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        escape_human_lines(out, c.in, "  ");
        EXPECT_EQ(out, "<" + c.out) << c.out;
    }
}

TEST(Display, Templates) {
    EXPECT_EQ(format("Features loaded: {}", "{}"), "Features loaded: {}");
    EXPECT_EQ(format("{} -> {}", 1, "b"), "1 -> b");
    EXPECT_EQ(format("a {{}} {}", true), "a {} true");
    EXPECT_EQ(format("missing {} value {}", 'x'), "missing x value {}");
    EXPECT_EQ(format("no places", 1, 2), "no places");
    EXPECT_EQ(format("{}{}", -5, 0.25), "-50.25");
    EXPECT_EQ(format("Excluded library {}", elsewhere::Coordinate{"org.lwjgl", "lwjgl"}),
              "Excluded library org.lwjgl:lwjgl");
}

}  // namespace
}  // namespace qls::output

/*
 * Checks what the regex wrapper accepts, how it matches, and the exact text it reports for
 * patterns it refuses. Most tests compile a pattern and then either search a subject or compare
 * the error string through compile_error. Others hold the wrapper to its limits on nesting and
 * compiled size, and to silence on standard error. Two tests bound processor time, both for
 * locating a fault and for searching with patterns that make backtracking engines very slow.
 */
#include "core/regex.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/regex_error_text.hpp"
#include "support/temp_path.hpp"

namespace qls {
namespace {

// The line drawn above and below a pattern of several lines in an error text.
const std::string kDivider(79, '~');

// The processor time this thread has used: a loaded machine delays the thread but does not
// add to it, so a bound on it measures the work done, not the machine.
std::chrono::nanoseconds thread_cpu_time() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are added as durations; only the difference between two calls on the
    // same thread is meaningful.
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Returns a marker instead of an empty string when the pattern compiles, so a comparison with the
// expected error fails visibly.
std::string compile_error(std::string_view pattern) {
    auto r = Regex::compile(pattern);
    if (r) return "<compiled>";
    return r.error();
}

TEST(RegexCompile, KeepsTheSourceTextAndMatchesAnywhere) {
    auto r = Regex::compile("^10\\.");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source(), "^10\\.");
    EXPECT_TRUE(r->search("10.0.19045"));
    EXPECT_FALSE(r->search("6.10.0"));  // anchored by the expression itself

    auto unanchored = Regex::compile("\\.1");
    ASSERT_TRUE(unanchored);
    EXPECT_TRUE(unanchored->search("10.1"));
    // Two separate compilations of one pattern are equal, so equality does not depend on sharing
    // an object.
    EXPECT_TRUE(*unanchored == *Regex::compile("\\.1"));
    EXPECT_FALSE(*unanchored == *r);
}

TEST(RegexCompile, EmptyPatternMatchesEverySubject) {
    auto r = Regex::compile("");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->search(""));
    EXPECT_TRUE(r->search("anything"));
}

TEST(RegexCompile, AppliesTheDefaultSettings) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"A", "a", false},              // case-sensitive
        {"(?i)A", "a", true},           // unless the pattern says otherwise
        {"a$", "a\n", false},           // "$" only at the very end
        {"^b", "a\nb", false},          // "^" only at the very start
        {"(?m)^b", "a\nb", true},       //
        {"a.b", "a\nb", false},         // "." does not match a line feed
        {"(?s)a.b", "a\nb", true},      //
        {"^.$", "\xC3\xA9", true},      // one character, not one byte
        {"^\\pL+$", "\xC3\xA9t\xC3\xA9", true},
        {"^[^a]$", "\xE2\x82\xAC", true},
        {"x", "\xFF\xFEx", true},       // subjects that are not UTF-8 are matched, not refused
    };
    for (const Case& c : cases) {
        auto r = Regex::compile(c.pattern);
        ASSERT_TRUE(r) << c.pattern << ": " << r.error();
        EXPECT_EQ(r->search(c.subject), c.matches) << c.pattern << " on " << c.subject;
    }
}

TEST(RegexCompile, SyntaxErrorsMarkTheOffendingPart) {
    struct Case {
        const char* pattern;
        std::string text;
    };
    // The carets sit under the pattern, which is indented by four: in "ab[cd" the fault has two
    // characters before it, so six spaces precede the caret. A fault of two characters, such as
    // "\\q", gets two carets.
    const std::vector<Case> cases = {
        {"[", "regex parse error:\n    [\n    ^\nerror: missing ]"},
        {"ab[cd", "regex parse error:\n    ab[cd\n      ^\nerror: missing ]"},
        {"a(b", "regex parse error:\n    a(b\n     ^\nerror: missing )"},
        {"a)b", "regex parse error:\n    a)b\n     ^\nerror: unexpected )"},
        {"x\\q", "regex parse error:\n    x\\q\n     ^^\nerror: invalid escape sequence"},
        {"ab\\", "regex parse error:\n    ab\\\n      ^\nerror: trailing \\"},
        // The first "*" is fine; the fault is the second one.
        {"a*|*", "regex parse error:\n    a*|*\n       ^\nerror: no argument for repetition operator"},
        // Columns count characters.
        {"\xC3\xA9\xC3\xA9[", "regex parse error:\n    \xC3\xA9\xC3\xA9[\n      ^\nerror: missing ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(compile_error(c.pattern), c.text) << c.pattern;
}

TEST(RegexCompile, LocatesAFaultBehindCostlyValidPartsQuickly) {
    std::string pattern;
    // Each round adds ten characters, all valid, so the bar lands at offset 200 and the faulty
    // star at 201. The expected caret line thus starts with 4 + 201 = 205 spaces.
    for (int i = 0; i < 20; ++i) pattern += "\\pL{100}x*";
    const std::size_t fault = pattern.size() + 1;
    pattern += "|*";
    const auto start = thread_cpu_time();
    const std::string text = compile_error(pattern);
    // The caret text is complete when the clock is read, so the bound covers finding the fault as
    // well as refusing the pattern.
    EXPECT_LT(thread_cpu_time() - start, std::chrono::seconds(2));
    EXPECT_EQ(text, "regex parse error:\n    " + pattern + "\n" + std::string(4 + fault, ' ') +
                        "^\nerror: no argument for repetition operator");
}

TEST(RegexCompile, PatternOfSeveralLinesIsFramedWithLineNumbers) {
    EXPECT_EQ(compile_error("a\n(b"),
              "regex parse error:\n" + kDivider + "\n1: a\n2: (b\n   ^\n" + kDivider + "\nerror: missing )");

    // With ten lines the numbers are two wide, so 1 to 9 are padded on the left. The carets then
    // follow four columns for "10: " and one for the "b", five spaces in all.
    std::string ten_lines;
    for (int i = 0; i < 9; ++i) ten_lines += "a\n";
    ten_lines += "b\\q";
    std::string expected = "regex parse error:\n" + kDivider + "\n";
    for (int i = 1; i <= 9; ++i) expected += " " + std::to_string(i) + ": a\n";
    expected += "10: b\\q\n     ^^\n" + kDivider + "\nerror: invalid escape sequence";
    EXPECT_EQ(compile_error(ten_lines), expected);
}

TEST(RegexErrorText, NamesAFaultThatSpansLines) {
    EXPECT_EQ(regex_syntax_error_text("a\nb[c\nd", 3, 7, "some fault"),
              "regex parse error:\n" + kDivider + "\n1: a\n2: b[c\n3: d\n" + kDivider +
                  "\non line 2 (column 2) through line 3 (column 1)\nerror: some fault");
}

TEST(RegexCompile, LimitsNesting) {
    auto nested = [](int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
    EXPECT_TRUE(Regex::compile(nested(250)));
    const std::string deep = compile_error(nested(251));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(deep.rfind("regex parse error:\n", 0), 0u) << deep;
    EXPECT_NE(deep.find("nesting limit of 250"), std::string::npos) << deep;
    // Far deeper nesting is refused just as quickly.
    EXPECT_FALSE(Regex::compile(nested(100000)));
}

TEST(RegexCompile, LimitsTheCompiledSize) {
    // The limit is 10 * 1024 * 1024 bytes and applies to the compiled form, not to the length of
    // the pattern. Nested counts multiply: 30 * 30 asks for 900 copies of the class and is
    // refused, while 100 copies, or 100000 plain letters, fit.
    const std::string too_large = "Compiled regex exceeds size limit of 10485760 bytes.";
    EXPECT_EQ(compile_error("\\pL{1000}"), too_large);
    EXPECT_EQ(compile_error("(?:\\pL{30}){30}"), too_large);
    EXPECT_TRUE(Regex::compile("\\pL{100}"));
    EXPECT_TRUE(Regex::compile(std::string(100000, 'a')));
}

TEST(RegexCompile, WritesNothingToStandardError) {
    // Empties the buffer first, so that earlier output does not end up in the capture file.
    std::fflush(stderr);
    std::string path = qls::test::temp_template("qls-regex-stderr-XXXXXX");
    // mkstemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the name that unlink needs.
    const int capture = mkstemp(path.data());
    ASSERT_GE(capture, 0);
    // Keeps a second descriptor for the real standard error; without it the stream could not be
    // restored after the swap.
    const int saved = dup(2);
    dup2(capture, 2);
    for (const char* bad : {"[", "a(b", "a)", "\\q", "x**", "a{2000}", "(?P<>a)", "\\pX"})
        EXPECT_FALSE(Regex::compile(bad)) << bad;
    EXPECT_FALSE(Regex::compile(std::string(200000, 'a') + "\\pL{1000}"));
    // Anything still buffered must reach the capture file before the descriptor is switched back,
    // or it would be missed.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // The end offset equals the file's size, so 0 means nothing was written.
    EXPECT_EQ(lseek(capture, 0, SEEK_END), 0) << "the engine wrote to standard error";
    close(capture);
    unlink(path.c_str());
}

TEST(RegexSearch, PathologicalPatternsMatchInBoundedTime) {
    // The final "!" keeps all four patterns from matching. A backtracking engine would then try
    // the many ways of dividing up the letters before giving up.
    const std::string subject = std::string(100000, 'a') + "!";
    const auto start = thread_cpu_time();
    for (const char* pattern : {"(a+)+$", "(a|aa)*b", "(a*)*(a*)*(a*)*c", "^(a|a?)+$"}) {
        auto r = Regex::compile(pattern);
        ASSERT_TRUE(r) << pattern << ": " << r.error();
        EXPECT_FALSE(r->search(subject)) << pattern;
    }
    // One bound covers all four patterns together, compilation included.
    EXPECT_LT(thread_cpu_time() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace qls

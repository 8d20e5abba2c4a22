// Perl and POSIX classes in patterns from documents are Unicode-aware; error texts still
// show the pattern as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex.hpp"

namespace qls {
namespace {

#define E_ACUTE "\xC3\xA9"           // é, a letter
#define ARABIC_THREE "\xD9\xA3"      // ٣, a decimal digit
#define NBSP "\xC2\xA0"              // no-break space
#define EM_SPACE "\xE2\x80\x83"      // U+2003
#define NEXT_LINE "\xC2\x85"          // U+0085, a control that is white space
#define ZW_SPACE "\xE2\x80\x8B"      // U+200B, format character, not white space
#define ROMAN_FOUR "\xE2\x85\xA3"    // Ⅳ, a letter number
#define COMBINING_ACUTE "\xCC\x81"   // U+0301, a mark
#define CIRCLED_A "\xE2\x92\xB6"     // Ⓐ, alphabetic although a symbol

TEST(RegexUnicodeClasses, PerlAndPosixClassesMatchBeyondAscii) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"^\\w$", E_ACUTE, true},
        {"^\\w$", ARABIC_THREE, true},
        {"^\\w$", COMBINING_ACUTE, true},
        {"^\\w$", CIRCLED_A, true},
        {"^\\w$", "_", true},
        {"^\\w$", "-", false},
        {"^\\W$", E_ACUTE, false},
        {"^\\W$", "-", true},
        {"^\\d$", ARABIC_THREE, true},
        {"^\\d$", "7", true},
        {"^\\d$", ROMAN_FOUR, false},
        {"^\\D$", ARABIC_THREE, false},
        {"^\\D$", "a", true},
        {"^\\s$", NBSP, true},
        {"^\\s$", EM_SPACE, true},
        {"^\\s$", "\x0B", true},
        {"^\\s$", NEXT_LINE, true},
        {"^\\S$", NEXT_LINE, false},
        {"^\\s$", ZW_SPACE, false},
        {"^\\S$", NBSP, false},
        {"^\\S$", E_ACUTE, true},
        // inside brackets, alone and with other members, plain and negated
        {"^[\\d]$", ARABIC_THREE, true},
        {"^[\\w-]+$", E_ACUTE "-a_" ARABIC_THREE, true},
        {"^[^\\w]$", E_ACUTE, false},
        {"^[^\\w]$", "-", true},
        {"^[\\W]$", E_ACUTE, false},
        {"^[\\W]$", "-", true},
        {"^[^\\W]$", E_ACUTE, true},
        {"^[^\\W]$", "-", false},
        {"^[a\\W]$", E_ACUTE, false},
        {"^[a\\W]$", "a", true},
        {"^[a\\W]$", "-", true},
        {"^[a\\W]+$", "a-a", true},
        {"^[^\\d\\s]$", ARABIC_THREE, false},
        {"^[^\\d\\s]$", NBSP, false},
        {"^[^\\d\\s]$", "x", true},
        {"^[^\\S]$", NBSP, true},
        {"^[^\\S]$", "x", false},
        {"^[\\D]$", ARABIC_THREE, false},
        {"^[[:alpha:]]$", E_ACUTE, true},
        {"^[[:alpha:]]$", "1", false},
        {"^[[:^alpha:]]$", E_ACUTE, false},
        {"^[[:^alpha:]]$", "1", true},
        {"^[x[:^alpha:]]$", "x", true},
        {"^[[:digit:]]$", ARABIC_THREE, true},
        {"^[[:alnum:]_]+$", E_ACUTE ARABIC_THREE "_", true},
        {"^[[:upper:]]$", "\xC3\x89", true},  // É
        {"^[[:upper:]]$", E_ACUTE, false},
        {"^[[:lower:]]$", E_ACUTE, true},
        {"^[[:space:]]$", NBSP, true},
        {"^[[:blank:]]$", EM_SPACE, true},
        {"^[[:blank:]]$", "\n", false},
        {"^[[:punct:]]$", "\xC2\xBF", true},  // ¿
        {"^[[:word:]]$", E_ACUTE, true},
        {"^[[:xdigit:]]+$", "09afAF", true},
        {"^[[:xdigit:]]$", "g", false},
        {"^[[:ascii:]]$", E_ACUTE, false},
        {"^[[:cntrl:]]$", "\x7F", true},
        {"^[[:graph:]]$", E_ACUTE, true},
        {"^[[:graph:]]$", NBSP, false},
        {"^[[:print:]]$", NBSP, true},
        // what is not a class stays as written
        {"^\\\\d$", "\\d", true},
        {"^\\\\d$", "5", false},
        {"^\\Q\\d\\E$", "\\d", true},
        {"^\\Q\\d\\E$", "5", false},
        {"^[\\]\\d]$", "]", true},
        {"^[]\\d]$", ARABIC_THREE, true},
        {"^[:alpha:]$", "p", true},  // a bracket of the letters ":alph", not a class
        {"^\\pN$", ARABIC_THREE, true},
        {"^\\p{Nd}\\d$", ARABIC_THREE "1", true},
        {"(?i)^\\w$", "K", true},
        // The engine's word boundary knows ASCII word characters only.
        {"x\\b", "x" E_ACUTE, true},
    };
    for (const Case& c : cases) {
        auto r = Regex::compile(c.pattern);
        ASSERT_TRUE(r) << c.pattern << ": " << r.error();
        EXPECT_EQ(r->source(), c.pattern);
        EXPECT_EQ(r->search(c.subject), c.matches) << c.pattern << " on " << c.subject;
    }
}

TEST(RegexUnicodeClasses, ErrorsShowThePatternAsWritten) {
    struct Case {
        const char* pattern;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"\\w[", "regex parse error:\n    \\w[\n      ^\nerror: missing ]"},
        {"\\d\\s(", "regex parse error:\n    \\d\\s(\n        ^\nerror: missing )"},
        {"[\\W]\\S)", "regex parse error:\n    [\\W]\\S)\n          ^\nerror: unexpected )"},
        {"[[:alpha:]\\q]", "regex parse error:\n    [[:alpha:]\\q]\n              ^^\nerror: invalid escape sequence"},
        {"[[:nope:]]", "regex parse error:\n    [[:nope:]]\n     ^^^^^^^^\nerror: invalid character class range"},
        {"\\w{2000}", "regex parse error:\n    \\w{2000}\n      ^^^^^^\nerror: invalid repetition size"},
    };
    for (const Case& c : cases) {
        auto r = Regex::compile(c.pattern);
        ASSERT_FALSE(r) << c.pattern;
        EXPECT_EQ(r.error(), c.text) << c.pattern;
    }
}

TEST(RegexUnicodeClasses, LargeUnicodeClassesStayWithinTheSizeLimit) {
    EXPECT_TRUE(Regex::compile("^\\w{500}$"));
    // Small as written in ASCII, but a thousand Unicode word classes outgrow the limit.
    const auto large = Regex::compile("\\w{1000}");
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), "Compiled regex exceeds size limit of 10485760 bytes.");
}

}  // namespace
}  // namespace qls

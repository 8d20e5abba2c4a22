/*
 * Checks how a Java version is read from text and matched against what a game version asks for.
 * The first tests go from bare version text, through the quoted text in a runtime's output, to the
 * parse that joins both steps. The last two cover the other half: which major and component are
 * required, and whether a found major will do. The tests share no state, and the tables name the
 * input in the failure text so that one bad row can be found.
 */
#include "base/jvm_version.hpp"

#include <gtest/gtest.h>

#include "base/jvm_select.hpp"

namespace qls::base {
namespace {

// A leading "1." gives way to the second number, so "1.8.0_292" is 8, while "1" alone has no
// second number and gives nothing. The last value that fits 32 bits, 4294967295, is accepted; one
// more gives no version instead of wrapping to 0.
TEST(JavaMajorVersion, ReadsEveryVersionScheme) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> major;
    };
    const Case cases[] = {
        {"1.8.0_292", 8},  {"17.0.2", 17},     {"21", 21},          {"1", std::nullopt},
        {"9u", 9},         {"8u292", 8},       {"17-ea", std::nullopt}, {"+17.0.1", 17},
        {"1.x.0", std::nullopt}, {"1.7", 7},   {"", std::nullopt},  {"u8", std::nullopt},
        {"+", std::nullopt}, {"-17", std::nullopt}, {"4294967295", 4294967295u},
        {"4294967296", std::nullopt}, {"1.+9", 9}, {"21.0.1+12-LTS", 21},
    };
    for (const auto& c : cases) EXPECT_EQ(java_major_version(c.text), c.major) << c.text;
}

// Both quotes must be on one line: in the "single quote skipped" row, pairing across the line
// break would give text from two lines instead of 21. In the "not utf-8" row the quoted line is
// complete before the bad byte, so the whole output has to be valid, not just the line used.
TEST(QuotedJavaVersion, TakesTheFirstLineWithTwoQuotes) {
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string_view> version;
    };
    const Case cases[] = {
        {"real runtime", "openjdk version \"17.0.2\" 2022-01-18\nOpenJDK Runtime Environment\n", "17.0.2"},
        {"tool options first", "Picked up JAVA_TOOL_OPTIONS: -Xmx1g\njava version \"1.8.0_292\"\n", "1.8.0_292"},
        {"single quote skipped", "broken \"line\nnext \"21\" line\n", "21"},
        {"crlf", "java version \"11.0.1\"\r\n", "11.0.1"},
        {"no quotes", "Error: could not create the VM\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"empty quotes", "version \"\"\n", ""},
        {"not utf-8", "java version \"17\"\n\xff\n", std::nullopt},
        {"overlong utf-8", "java version \"17\" \xc0\xaf\n", std::nullopt},
        {"surrogate", "java version \"17\" \xed\xa0\x80\n", std::nullopt},
        {"utf-8 text", "java version \"17\" \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\n", "17"},
        {"last line unterminated", "x\njava version \"16\"", "16"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_java_version(c.output), c.version) << c.name;
}

TEST(ParseJavaVersionOutput, KeepsTheWholeQuotedText) {
    auto v = parse_java_version_output("openjdk version \"1.8.0_292\"\n");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->version, "1.8.0_292");
    EXPECT_EQ(v->major, 8u);
    // The quotes are found here, but "17-ea" has no readable major, and that fails the whole
    // parse.
    EXPECT_FALSE(parse_java_version_output("openjdk version \"17-ea\"\n"));
}

// Required 8 accepts only 8, while required 9 accepts 25 with distance 25 - 9 = 16. A distance of
// 0 also goes with a refusal, so it means an exact match only when compatible is true.
TEST(JvmFit, OldMajorsMustMatchNewOnesMayBeLater) {
    struct Case {
        std::uint32_t major, required;
        bool compatible;
        std::uint32_t distance;
    };
    const Case cases[] = {
        {8, 8, true, 0},   {11, 8, false, 0}, {7, 8, false, 0},  {17, 17, true, 0},
        {21, 17, true, 4}, {16, 17, false, 0}, {9, 9, true, 0},  {25, 9, true, 16},
    };
    for (const auto& c : cases) {
        JvmFit fit = jvm_fit(c.major, c.required);
        EXPECT_EQ(fit.compatible, c.compatible) << c.major << " for " << c.required;
        EXPECT_EQ(fit.major_distance, c.distance) << c.major << " for " << c.required;
    }
}

TEST(RequiredJvm, ComesFromTheVersionOrTheComponentTable) {
    using S = std::optional<std::string>;
    EXPECT_EQ(required_jvm(std::nullopt, std::nullopt), (RequiredJvm{8, S("jre-legacy")}));
    // A component given without a major does not count: the version had no javaVersion.
    EXPECT_EQ(required_jvm(std::nullopt, "x"), (RequiredJvm{8, S("jre-legacy")}));
    // 18 has no row in the component table, so the major is kept and the component stays empty.
    EXPECT_EQ(required_jvm(18, std::nullopt), (RequiredJvm{18, std::nullopt}));
    // A given component wins over the table, which would name java-runtime-gamma for 17.
    EXPECT_EQ(required_jvm(17, "custom"), (RequiredJvm{17, S("custom")}));
    const std::pair<std::uint32_t, const char*> table[] = {
        {8, "jre-legacy"},
        {16, "java-runtime-alpha"},
        {17, "java-runtime-gamma"},
        {21, "java-runtime-delta"},
        {25, "java-runtime-epsilon"},
    };
    for (auto [major, component] : table)
        EXPECT_EQ(required_jvm(major, std::nullopt), (RequiredJvm{major, S(component)})) << major;
}

}  // namespace
}  // namespace qls::base

/*
 * Checks the replacement of ${name} placeholders, in single strings and in place over lists, from
 * a set of values or from a lookup function. One scan from left to right is expected: a name
 * without a value stays as written, and an inserted value is not scanned again. Leaving unknown
 * names alone is what lets several passes, with different values, fill one argument list.
 */
#include "base/placeholders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qls::base {
namespace {

// The value of loop would be replaced again if inserted text were scanned, and the empty value has
// to be told apart from a name that has none.
PlaceholderValues sample() {
    PlaceholderValues v;
    v.set("a", "1");
    v.set("b", "22");
    v.set("classpath", "x.jar:y.jar");
    v.set("loop", "${loop}");  // a value that is a placeholder itself
    v.set("x}", "never: a name ends at the first brace");
    v.set("empty", "");
    return v;
}

struct Case {
    std::string text;
    std::string want;
};

// In ${a${b} the name runs from the first opening to the first closing brace and is a${b, which
// has no value, so the b inside is not replaced either. In $${a} the first dollar opens nothing
// and stays, giving $1.
TEST(ReplacePlaceholders, OneScanFromTheStart) {
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"${a}", "1"},
        {"-cp=${classpath};", "-cp=x.jar:y.jar;"},
        {"${a}${b}", "122"},                 // adjacent
        {"${a}-${b}-${a}", "1-22-1"},        // repeated
        {"${unknown}", "${unknown}"},        // no value: left as written
        {"${unknown}${a}", "${unknown}1"},
        {"${auth_player_name} ${a}", "${auth_player_name} 1"},
        {"$", "$"},
        {"$a}", "$a}"},
        {"$${a}", "$1"},
        {"a$", "a$"},
        {"{a}", "{a}"},
        {"${", "${"},                        // unterminated
        {"${a", "${a"},
        {"${a}${b", "1${b"},                 // the scan ends at an unterminated one
        {"${}", "${}"},                      // the empty name has no value
        {"${empty}!", "!"},
        {"${loop}", "${loop}"},              // a value is not scanned again
        {"${loop}${a}", "${loop}1"},
        {"${x}}", "${x}}"},                  // the name is "x", not "x}"
        {"${a${b}", "${a${b}"},              // the name "a${b" has no value
        {"}${a}}", "}1}"},
        {"${\xC3\xA9}${a}", "${\xC3\xA9}1"},
    };
    const PlaceholderValues values = sample();
    for (const Case& c : cases) EXPECT_EQ(replace_placeholders(c.text, values), c.want) << c.text;

    // The list form changes its elements in place and must agree with the string form on each
    // case.
    std::vector<std::string> list;
    for (const Case& c : cases) list.push_back(c.text);
    replace_placeholders(list, values);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], cases[i].want) << cases[i].text;
}

TEST(ReplacePlaceholders, ALookupDecidesPerNameAndLaterLayersFillTheRest) {
    std::vector<std::string> args{"--username", "${auth_player_name}", "--version", "${version_name}",
                                  "${resolution_width}x${resolution_height}"};
    PlaceholderValues base;
    base.set("version_name", "1.20.4");
    // This pass knows the version alone; the other placeholders must survive it unchanged for the
    // next one.
    replace_placeholders(args, base);
    EXPECT_EQ(args[1], "${auth_player_name}");
    EXPECT_EQ(args[3], "1.20.4");

    std::vector<std::string> asked;
    // The returned views point at string literals, which outlive the call; a view of a local
    // string would not.
    const PlaceholderLookup player = [&](std::string_view name) -> std::optional<std::string_view> {
        asked.emplace_back(name);
        if (name == "auth_player_name") return "Steve";
        if (name == "resolution_width") return "854";
        return std::nullopt;
    };
    replace_placeholders(args, player);
    EXPECT_EQ(args, (std::vector<std::string>{"--username", "Steve", "--version", "1.20.4", "854x${resolution_height}"}));
    // version_name is absent because the first pass already replaced it. resolution_height was
    // asked for without getting a value, so it stays while its neighbour in the same argument is
    // filled.
    EXPECT_EQ(asked, (std::vector<std::string>{"auth_player_name", "resolution_width", "resolution_height"}));
}

TEST(PlaceholderValues, SetReplacesAnEarlierValue) {
    PlaceholderValues v;
    v.set("n", "old");
    v.set("n", "new");
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.find("n"), std::optional<std::string_view>("new"));
    EXPECT_FALSE(v.find("m"));
}

}  // namespace
}  // namespace qls::base

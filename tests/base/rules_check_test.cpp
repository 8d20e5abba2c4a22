// Rule evaluation on this platform: operating system name, architecture, version pattern,
// features, the last applying rule deciding, and lists without any applying rule.
#include "base/rules.hpp"

#include <gtest/gtest.h>

#include "platform/os_facts.hpp"

namespace qls::base {
namespace {

// A rule with no conditions applies on every platform, so these two are the base that the helpers
// below narrow down.
Rule allow() { return Rule{RuleAction::allow, {}, {}}; }
Rule disallow() { return Rule{RuleAction::disallow, {}, {}}; }
// Takes the rule by value and returns it with system conditions set. Name and arch are replaced
// even by nullopt, which means no condition. The version is touched only when given, and its
// pattern must compile because the result is dereferenced unchecked.
Rule on(Rule rule, std::optional<std::string> name, std::optional<std::string> arch = std::nullopt,
        std::optional<std::string> version = std::nullopt) {
    rule.os.name = std::move(name);
    rule.os.arch = std::move(arch);
    if (version) rule.os.version = *Regex::compile(*version);
    return rule;
}
// Replaces the whole feature map. It can be wrapped around on() to combine both kinds of
// condition, since each helper leaves the other's fields alone.
Rule with(Rule rule, RuleFeatures features) {
    rule.features = std::move(features);
    return rule;
}

struct Case {
    const char* what;
    std::vector<Rule> rules;
    FeatureSet features;
    bool expected;
};

TEST(RulesCheck, TableOnLinux) {
    // A fixed platform in the order name, architecture, version keeps the table independent of the
    // machine that runs it.
    const RulePlatform linux{"linux", "x86_64", "6.1.0-18-amd64"};
    // The answer starts as false and each rule that applies overwrites it. For "later rule wins
    // back", disallow gives false, allow on linux gives true, and disallow on osx does not apply,
    // so true stays. Versions are searched, not matched whole: `1\.0-18` is found from the third
    // character of "6.1.0-18-amd64", while `^1\.0` is not, as that text starts with 6.
    const std::vector<Case> cases = {
        {"empty list", {}, {}, false},
        {"allow", {allow()}, {}, true},
        {"disallow", {disallow()}, {}, false},
        {"allow then disallow here", {allow(), on(disallow(), "linux")}, {}, false},
        {"allow then disallow elsewhere", {allow(), on(disallow(), "windows")}, {}, true},
        {"only a rule for another system", {on(disallow(), "osx")}, {}, false},
        {"allowed only elsewhere", {on(allow(), "windows")}, {}, false},
        {"allowed here only", {on(allow(), "linux")}, {}, true},
        {"names are case-sensitive", {on(allow(), "Linux")}, {}, false},
        {"architecture matches", {on(allow(), std::nullopt, "x86_64")}, {}, true},
        {"other architecture", {allow(), on(disallow(), std::nullopt, "x86")}, {}, true},
        {"name and architecture both needed", {on(allow(), "linux", "arm64")}, {}, false},
        {"version found anywhere", {on(allow(), "linux", std::nullopt, "1\\.0-18")}, {}, true},
        {"version anchored and missing", {on(allow(), std::nullopt, std::nullopt, "^1\\.0")}, {}, false},
        {"version anchored at the start", {on(allow(), std::nullopt, std::nullopt, "^6\\.")}, {}, true},
        {"later rule wins back", {disallow(), on(allow(), "linux"), on(disallow(), "osx")}, {}, true},
        {"feature wanted and on", {with(allow(), {{"is_demo_user", true}})}, {"is_demo_user"}, true},
        {"feature wanted and off", {with(allow(), {{"is_demo_user", true}})}, {}, false},
        {"feature unwanted and off", {with(allow(), {{"has_custom_resolution", false}})}, {}, true},
        {"feature unwanted and on",
         {with(allow(), {{"has_custom_resolution", false}})}, {"has_custom_resolution"}, false},
        {"every feature must match",
         {with(allow(), {{"a", true}, {"b", true}})}, {"a"}, false},
        {"features with a system", {with(on(allow(), "linux"), {{"a", true}})}, {"a"}, true},
        {"feature disallow overrides", {allow(), with(disallow(), {{"a", true}})}, {"a"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(check_rules(c.rules, c.features, linux), c.expected) << c.what;
}

TEST(RulesCheck, AVersionPatternNeverAppliesWithoutAVersion) {
    const RulePlatform unknown{"linux", "x86_64", std::nullopt};
    // An empty pattern matches any text, so the false result can only come from the missing
    // version. In the next check `.*` is skipped for the same reason and the earlier allow stands.
    EXPECT_FALSE(check_rules({{on(allow(), std::nullopt, std::nullopt, "")}}, {}, unknown));
    EXPECT_TRUE(check_rules({{allow(), on(disallow(), std::nullopt, std::nullopt, ".*")}}, {}, unknown));
}

TEST(RulesCheck, ThisMachine) {
    // Reads the facts of the running machine, so this test expects an x86_64 Linux host. The
    // checks below leave out the platform argument and must agree with these facts.
    const RulePlatform here = current_rule_platform();
    EXPECT_EQ(here.name, "linux");
    EXPECT_EQ(here.arch, "x86_64");
    ASSERT_TRUE(here.version);
    EXPECT_EQ(*here.version, platform::os_version());
    // The kernel release as the version text, searched unanchored.
    EXPECT_TRUE(check_rules({{on(allow(), "linux", "x86_64", std::string(here.version->substr(0, 1)))}}, {}));
    EXPECT_FALSE(check_rules({{on(allow(), "windows")}}, {}));
    // Anchored at both ends, the pattern could match only a release with exactly this text, so the
    // rule does not apply and the list gives false.
    EXPECT_FALSE(check_rules({{on(allow(), "linux", std::nullopt, "^not-a-release$")}}, {}));
}

// No list at all means no restriction and allows the entry. A list that is present must have a
// rule that applies and allows, so an empty one refuses.
TEST(RulesCheck, AnEntryWithoutRulesApplies) {
    EXPECT_TRUE(rules_allow(std::nullopt, {}));
    EXPECT_FALSE(rules_allow(std::vector<Rule>{}, {}));
    EXPECT_TRUE(rules_allow(std::vector<Rule>{on(allow(), "linux")}, {}));
}

}  // namespace
}  // namespace qls::base

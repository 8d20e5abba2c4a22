// Rules with their action, operating-system condition and features, in every reader kind and
// from buffered content.
#include "base/rule.hpp"

#include <gtest/gtest.h>

#include "read_kinds.hpp"

namespace {

using namespace qls::base;
namespace json = qls::json;
using read_kinds::fails;
using read_kinds::read_all;

// The reader kinds need a whole document, so the rule list under test sits in this one-member
// record. The defaulted equality is required: read_all compares the value from each later kind
// with the first one, and the round-trip test compares the result with the record it wrote.
struct Holder {
    RuleList rules;
    bool operator==(const Holder&) const = default;
};

}  // namespace

// This specialisation belongs to qls::json, so the unnamed namespace is closed for it and reopened
// afterwards. It has to stand before the first read_all<Holder> below, because a specialisation
// declared after its first use is ill-formed.
template <>
struct qls::json::Record<Holder> {
    static constexpr std::string_view name = "Holder";
    // Being optional, the member may be missing or null, and both leave the list absent. A present
    // `[]` gives an empty list instead.
    static constexpr auto members = std::make_tuple(json::optional("rules", &Holder::rules));
};

namespace {

// Puts `doc` into a one-element `rules` array, reads it with every kind and returns that single
// rule. `doc` must therefore be exactly one array element. Any other outcome is recorded as a
// failure before a default rule is returned; the record matters because a default rule equals a
// plain allow and could otherwise pass for a real result.
Rule rule_of(std::string_view doc) {
    auto h = read_all<Holder>("{\"rules\":[" + std::string(doc) + "]}");
    if (!h || !h->rules || h->rules->size() != 1) {
        ADD_FAILURE() << doc;
        return {};
    }
    return h->rules->front();
}

TEST(Rule, AcceptedForms) {
    const Rule allow = rule_of(R"({"action":"allow"})");
    EXPECT_EQ(allow.action, RuleAction::allow);
    EXPECT_EQ(allow.os, RuleOs{});
    EXPECT_TRUE(allow.features.empty());
    // All of these must equal the plain allow. They cover an empty condition object, the array
    // form with its later elements left out or null, the action written as a one-key map holding
    // null, and an unknown member that is skipped whatever its value.
    for (const char* same : {R"({"action":"allow","os":{}})", R"(["allow"])", R"({"action":{"allow":null}})",
                             R"({"action":"allow","os":{"name":null}})", R"({"action":"allow","future":[1,2]})",
                             R"(["allow",[null,null,null],{}])", R"({"action":{ "allow" : null }})"})
        EXPECT_EQ(rule_of(same), allow) << same;

    const Rule windows = rule_of(R"({"action":"disallow","os":{"name":"windows"}})");
    EXPECT_EQ(windows.action, RuleAction::disallow);
    EXPECT_EQ(windows.os.name, "windows");
    EXPECT_FALSE(windows.os.arch);
    EXPECT_FALSE(windows.os.version);
    // In array form the condition is positional: name, arch, version. All three places must be
    // filled, with null for what is not wanted; two elements are refused in the failure table
    // below.
    EXPECT_EQ(rule_of(R"(["allow",["windows",null,null]])").os.name, "windows");

    const Rule versioned = rule_of(R"({"action":"allow","os":{"arch":"x86","version":"^10\\."}})");
    ASSERT_TRUE(versioned.os.version);
    // The JSON text holds two backslashes, which decode to one, so the pattern is `^10\.` with a
    // literal dot. That is why "10.0" is found and "100" is not: its third character is a digit.
    EXPECT_EQ(versioned.os.version->source(), "^10\\.");
    EXPECT_TRUE(versioned.os.version->search("10.0"));
    EXPECT_FALSE(versioned.os.version->search("100"));
    EXPECT_EQ(versioned.os.arch, "x86");

    const Rule features = rule_of(R"({"action":"allow","features":{"is_demo_user":true,"has_custom_resolution":false}})");
    EXPECT_EQ(features.features, (RuleFeatures{{"is_demo_user", true}, {"has_custom_resolution", false}}));
    // Feature names are map keys, so a repeated one is accepted and the last value stays: x is
    // true, then false. A repeated member of the rule itself is an error instead.
    EXPECT_EQ(rule_of(R"({"action":"allow","features":{"x":true,"x":false}})").features, (RuleFeatures{{"x", false}}));
}

// An absent list and an empty one must stay distinguishable after reading, since rules_allow
// accepts an entry with no list and refuses one whose list is empty.
TEST(Rule, ListsAbsentEmptyAndPresent) {
    for (const char* absent : {R"({})", R"({"rules":null})"}) {
        auto h = read_all<Holder>(absent);
        ASSERT_TRUE(h) << absent;
        EXPECT_FALSE(h->rules) << absent;
    }
    auto empty = read_all<Holder>(R"({"rules":[]})");
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->rules);
    EXPECT_TRUE(empty->rules->empty());
    auto two = read_all<Holder>(R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}]})");
    // Both levels are asserted before the list is indexed: the document must have been read, and
    // the list must be present.
    ASSERT_TRUE(two && two->rules);
    ASSERT_EQ(two->rules->size(), 2u);
    EXPECT_EQ((*two->rules)[1].os.name, "osx");
}

// Each row is a whole document that every kind must refuse with the same message. A missing or
// repeated member is reported at the record that should hold it, while a bad value is reported at
// the member itself.
TEST(Rule, Failures) {
    struct Case {
        const char* doc;
        const char* message;
        const char* path;
    };
    // Array forms put indexes in the path. In `[["allow",[null,false]]]` the null name is accepted
    // and `false` stands in the place of arch, so the path is rules[0][1][1]: first rule, second
    // element, second element. For the action, anything but a string or a one-key map gives
    // "expected value" at the action. A known key with a value other than null fails one level
    // deeper, at action.allow.
    const Case cases[] = {
        {R"({"rules":{}})", "invalid type: map, expected a sequence", "rules"},
        {R"({"rules":[null]})", "invalid type: null, expected struct Rule", "rules[0]"},
        {R"({"rules":["allow"]})", "invalid type: string \"allow\", expected struct Rule", "rules[0]"},
        {R"({"rules":[{"os":{"arch":"x86"}}]})", "missing field `action`", "rules[0]"},
        {R"({"rules":[{"os":5}]})", "invalid type: integer `5`, expected struct RuleOs", "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":null}]})", "invalid type: null, expected struct RuleOs", "rules[0].os"},
        {R"({"rules":[{"action":"allow","action":"disallow"}]})", "duplicate field `action`", "rules[0]"},
        {R"({"rules":[{"action":"allow","os":{},"os":{}}]})", "duplicate field `os`", "rules[0]"},
        {R"({"rules":[{"action":"allow","features":{},"features":{}}]})", "duplicate field `features`", "rules[0]"},
        {R"({"rules":[[]]})", "invalid length 0, expected struct Rule with 3 elements", "rules[0]"},
        {R"({"rules":[["allow",{},{},1]]})", "trailing characters", "rules[0]"},
        {R"({"rules":[{"action":"Allow"}]})", "unknown variant `Allow`, expected `allow` or `disallow`",
         "rules[0].action"},
        {R"({"rules":[{"action":"allow "}]})", "unknown variant `allow `, expected `allow` or `disallow`",
         "rules[0].action"},
        {R"({"rules":[{"action":null}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":0}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":true}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":["allow"]}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":{}}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":{"allow":null,"disallow":null}}]})", "expected value", "rules[0].action"},
        {R"({"rules":[{"action":{"deny":null}}]})", "unknown variant `deny`, expected `allow` or `disallow`",
         "rules[0].action"},
        {R"({"rules":[{"action":{"allow":1}}]})", "invalid type: integer `1`, expected unit",
         "rules[0].action.allow"},
        {R"({"rules":[{"action":{5:null}}]})", "key must be a string", "rules[0].action"},
        {R"({"rules":[{"action":{"allow" null}}]})", "expected `:`", "rules[0].action"},
        {R"({"rules":[{"action":"allow","os":{"name":"a","name":"b"}}]})", "duplicate field `name`",
         "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":{"arch":"a","arch":"b"}}]})", "duplicate field `arch`",
         "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":{"version":"a","version":"b"}}]})", "duplicate field `version`",
         "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":["windows",null]}]})",
         "invalid length 2, expected struct RuleOs with 3 elements", "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":[]}]})", "invalid length 0, expected struct RuleOs with 3 elements",
         "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":[null,null,null,null]}]})", "trailing characters", "rules[0].os"},
        {R"({"rules":[{"action":"allow","os":{"name":5}}]})", "invalid type: integer `5`, expected a string",
         "rules[0].os.name"},
        {R"({"rules":[["allow",[null,false]]]})", "invalid type: boolean `false`, expected a string",
         "rules[0][1][1]"},
        {R"({"rules":[{"action":"allow","os":{"version":10}}]})",
         "invalid type: integer `10`, expected a string regex", "rules[0].os.version"},
        {R"({"rules":[{"action":"allow","features":null}]})", "invalid type: null, expected a map",
         "rules[0].features"},
        {R"({"rules":[{"action":"allow","features":{"x":1}}]})", "invalid type: integer `1`, expected a boolean",
         "rules[0].features.x"},
        {R"({"rules":[{"action":"allow","features":{"x":null}}]})", "invalid type: null, expected a boolean",
         "rules[0].features.x"},
        {R"({"rules":[{"action":"allow"},{"action":"allow"},{"action":"maybe"}]})",
         "unknown variant `maybe`, expected `allow` or `disallow`", "rules[2].action"},
    };
    // The returned optional is empty for a refused document and is ignored. The checks run inside
    // read_all, whose trace names the kind and the start of the document.
    for (const Case& c : cases) read_all<Holder>(c.doc, fails(c.message, c.path));
}

TEST(Rule, PatternThatDoesNotCompileFailsTheDocument) {
    // The pattern is compiled while the document is read, so a bad one fails at its own path. The
    // message spans several lines, and read_all strips just the position from its end before
    // comparing.
    read_all<Holder>(R"({"rules":[{"action":"allow","os":{"version":"("}}]})",
                     fails("regex parse error:\n    (\n    ^\nerror: missing )", "rules[0].os.version"));
}

// Here the text is first parsed into a generic value and the rules are then built from that value,
// so this covers a route that read_all does not take.
TEST(Rule, FromBufferedContentAcceptsTheSameForms) {
    auto content = json::from_text<json::Value>(
        R"([{"action":{"disallow":null},"os":["osx",null,"^1"],"features":{"a":true}},["allow"]])");
    ASSERT_TRUE(content);
    // The first rule mixes the forms, with a map for the action and an array for the condition,
    // and the second is the short array form. Both must survive the detour through the buffered
    // value.
    auto rules = json::from_content<std::vector<Rule>>(*content);
    ASSERT_TRUE(rules) << rules.error().text();
    ASSERT_EQ(rules->size(), 2u);
    EXPECT_EQ((*rules)[0].action, RuleAction::disallow);
    EXPECT_EQ((*rules)[0].os.name, "osx");
    EXPECT_EQ((*rules)[0].os.version->source(), "^1");
    EXPECT_EQ((*rules)[0].features, (RuleFeatures{{"a", true}}));
    EXPECT_EQ((*rules)[1], Rule{});
    // Each of these is well-formed JSON, so the inner parse yields a value that can be
    // dereferenced, and the refusal has to come from from_content.
    for (const char* bad : {R"([{"action":"maybe"}])", R"([{"action":"allow","os":{"version":"["}}])",
                            R"([{"action":"allow","os":null}])", R"([{}])"})
        EXPECT_FALSE(json::from_content<std::vector<Rule>>(*json::from_text<json::Value>(bad))) << bad;
}

TEST(Rule, WrittenWithEveryConditionAndReadBack) {
    Holder h;
    // The list starts out absent, so it must be created before anything is pushed into it.
    h.rules.emplace();
    h.rules->push_back(Rule{});
    Rule r;
    r.action = RuleAction::disallow;
    r.os.name = "osx";
    // compile returns a result that may hold an error. Dereferencing it directly relies on this
    // fixed pattern being valid.
    r.os.version = *qls::Regex::compile("^10\\.5\\.\\d$");
    r.features = {{"is_demo_user", true}};
    h.rules->push_back(r);
    auto text = json::to_string(h);
    ASSERT_TRUE(text);
    // Absent conditions are written as null and an empty feature map as `{}`, so each rule comes
    // out with all its members. The backslashes of the pattern are doubled again for JSON.
    EXPECT_EQ(*text,
              R"({"rules":[{"action":"allow","os":{"name":null,"arch":null,"version":null},"features":{}},)"
              R"({"action":"disallow","os":{"name":"osx","arch":null,"version":"^10\\.5\\.\\d$"},"features":{"is_demo_user":true}}]})");
    // The written text must be readable by every kind and give back an equal record, so nulls and
    // the empty map have to read as absent conditions.
    EXPECT_EQ(read_all<Holder>(*text), h);
}

}  // namespace

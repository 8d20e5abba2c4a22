// Launch arguments (plain and conditional, tried in that order on the buffered element) and
// logging entries, inside a version document.
#include "base/arguments.hpp"

#include <gtest/gtest.h>

#include "base/version_metadata.hpp"
#include "read_kinds.hpp"

namespace {

using namespace qls::base;
using read_kinds::fails;
using read_kinds::read_all;

// Expected whenever neither form fits an element. Whatever went wrong deeper inside is not
// reported, and the path stops at the element: `{"value":null}` as the first game entry fails at
// `arguments.game[0]`, not at `arguments.game[0].value`.
const char* const kNoVariant = "data did not match any variant of untagged enum VersionArgument";

// Puts the text in as the `arguments` member of a small version document, so it is read through
// `VersionMetadata`. An empty result can mean a null member or a failed read; only the failed read
// also records a test failure, which keeps the two apart.
std::optional<VersionArguments> arguments_of(const std::string& arguments) {
    auto v = read_all<VersionMetadata>(R"({"id":"v","arguments":)" + arguments + "}");
    if (!v) {
        ADD_FAILURE() << arguments;
        return std::nullopt;
    }
    return v->arguments;
}

// Makes the text the sole `game` entry and insists that it is read as the conditional form. On a
// mismatch the failure is recorded and a default value returned, so the caller's own checks still
// run.
VersionConditionalArgument conditional_of(const std::string& element) {
    auto a = arguments_of(R"({"game":[)" + element + "]}");
    // The order matters: `game[0]` is touched only once a result exists and holds exactly one
    // element.
    if (!a || a->game.size() != 1 || !std::holds_alternative<VersionConditionalArgument>(a->game[0])) {
        ADD_FAILURE() << element;
        return {};
    }
    return std::get<VersionConditionalArgument>(a->game[0]);
}

TEST(VersionArguments, Forms) {
    // Null means no arguments at all, while `{}` and `[]` give arguments that are present with
    // both lists empty.
    EXPECT_FALSE(arguments_of("null"));
    EXPECT_EQ(arguments_of("{}"), VersionArguments{});
    EXPECT_EQ(arguments_of("[]"), VersionArguments{});
    // The member `x` is unknown and is skipped, and the `game` list left out reads as empty.
    auto jvm = arguments_of(R"({"jvm":["-Djava.library.path=${natives_directory}"],"x":5})");
    ASSERT_TRUE(jvm);
    EXPECT_TRUE(jvm->game.empty());
    EXPECT_EQ(jvm->jvm, (std::vector<VersionArgument>{"-Djava.library.path=${natives_directory}"}));
    // The array form goes by position, `game` first and `jvm` second. With one inner list only
    // `game` is filled.
    auto array_form = arguments_of(R"([["--demo"]])");
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->game, (std::vector<VersionArgument>{"--demo"}));
    EXPECT_TRUE(array_form->jvm.empty());

    const auto single = conditional_of(R"({"value":"--demo"})");
    EXPECT_EQ(single.value, SingleOrVec{"--demo"});
    EXPECT_FALSE(single.rules);
    EXPECT_EQ(conditional_of(R"({"value":[]})").value, SingleOrVec{std::vector<std::string>{}});
    // An empty `rules` list stays present, unlike `rules` left out above, so the two cases remain
    // distinguishable after reading.
    const auto two = conditional_of(R"({"value":["--width","${resolution_width}"],"rules":[]})");
    EXPECT_EQ(two.value, (SingleOrVec{std::vector<std::string>{"--width", "${resolution_width}"}}));
    ASSERT_TRUE(two.rules);
    EXPECT_TRUE(two.rules->empty());
    // By position the value comes first and the rules second, with null standing for no rules.
    // Both places must be there: `["a"]` and `["a",null,null]` are among the failures below.
    const auto as_array = conditional_of(R"(["-XstartOnFirstThread",null])");
    EXPECT_EQ(as_array.value, SingleOrVec{"-XstartOnFirstThread"});
    EXPECT_FALSE(as_array.rules);
    // The raw string hands the JSON reader two backslashes, which decode to one. The ordinary
    // literal in the check below also means one, so both sides are the pattern `^10\.`.
    const auto ruled = conditional_of(
        R"({"rules":[{"action":"allow","os":{"name":"windows","version":"^10\\."}}],"value":"-Dos.name=Windows 10"})");
    ASSERT_TRUE(ruled.rules);
    EXPECT_EQ(ruled.rules->front().os.version->source(), "^10\\.");
}

TEST(VersionArguments, Failures) {
    struct Case {
        std::string arguments;
        std::string message;
        std::string path;
    };
    // 124 arrays inside the three outer levels reach depth 127, which is still read; the element
    // then fails only because it matches neither form.
    std::string depth127 = std::string(124, '[') + std::string(124, ']');
    // One array more makes 125 + 3 = 128 levels, which goes over the limit.
    std::string depth128 = std::string(125, '[') + std::string(125, ']');
    // A wrong shape inside an element ends in the general variant message, but text that cannot be
    // read at all, such as nesting too deep, keeps its own message and its full path. A duplicate
    // member is reported at the object holding it, a value of the wrong type at the value.
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected struct VersionArguments", "arguments"},
        {R"({"game":null})", "invalid type: null, expected a sequence", "arguments.game"},
        {R"({"game":[],"game":[]})", "duplicate field `game`", "arguments"},
        {R"({"jvm":[],"jvm":[]})", "duplicate field `jvm`", "arguments"},
        {R"([[],[],[]])", "trailing characters", "arguments"},
        {R"({"game":[5]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":["a",true]})", kNoVariant, "arguments.game[1]"},
        {R"({"jvm":[null]})", kNoVariant, "arguments.jvm[0]"},
        {R"({"game":[[]]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[["a"]]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[["a",null,null]]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"rules":[]}]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"value":null}]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"value":["a",1]}]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"value":"a","value":"b"}]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"value":"a","rules":[{"action":"maybe"}]}]})", kNoVariant, "arguments.game[0]"},
        {R"({"game":[{"value":"a","rules":[{"action":"allow","os":{"version":"["}}]}]})", kNoVariant,
         "arguments.game[0]"},
        // Nesting counts from the document: it, "arguments" and "game" hold three levels.
        {R"({"game":[)" + depth127 + "]}", kNoVariant, "arguments.game[0]"},
        {R"({"game":[)" + depth128 + "]}", "recursion limit exceeded",
         "arguments.game[0]" + [] {
             std::string p;
             // The outermost of the 125 arrays is `game[0]` itself, so the innermost, where the
             // limit is hit, lies 124 steps further down.
             for (int i = 0; i < 124; ++i) p += "[0]";
             return p;
         }()},
        {R"({"game":["a",]})", "trailing comma", "arguments.game[1]"},
    };
    for (const Case& c : cases)
        read_all<VersionMetadata>(R"({"id":"v","arguments":)" + c.arguments + "}", fails(c.message, c.path));
}

// Skipped values are not bound by the nesting limit: 1000 levels pass here, though 128 fail inside
// a `game` element. It is tried both within `arguments` and at the top of the document.
TEST(VersionArguments, AnUnknownMemberIsSkippedAtAnyDepth) {
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_TRUE(read_all<VersionMetadata>(R"({"id":"v","arguments":{"future":)" + deep + R"(},"x":)" + deep + "}"));
}

// Covers three ways to write an entry: an object without `type`, an object whose `type` is written
// as `{"log4j2-xml":null}`, and an array in the order type, argument, file.
TEST(VersionLogging, Forms) {
    auto v = read_all<VersionMetadata>(
        R"({"id":"v","logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","file":{"id":"a.xml","url":"u"}},)"
        R"("client":{"type":{"log4j2-xml":null},"argument":"b","file":{"id":"b.xml","url":"u","size":3}},)"
        R"("server":["log4j2-xml","c",{"id":"c.xml","url":"w"}]}})");
    ASSERT_TRUE(v);
    // Three entries are read but two remain, because the second `client` replaces the first. A
    // repeated map key is allowed here, unlike a repeated struct member.
    ASSERT_EQ(v->logging.size(), 2u);
    // The values are those of the later `client`: argument `b`, size 3, and no hash since none was
    // given.
    EXPECT_EQ(v->logging.at("client"),
              (VersionLogging{VersionLoggingType::log4j2_xml, "b", VersionLoggingFile{"b.xml", {"u", 3u, {}}}}));
    EXPECT_EQ(v->logging.at("server").file.id, "c.xml");
}

TEST(VersionLogging, Failures) {
    struct Case {
        const char* logging;
        const char* message;
        const char* path;
    };
    // Errors surface in reading order. With `"file":{}` twice, the first already fails for its
    // missing `id`, before the repeat is seen; with a valid first `file`, the second is refused as
    // a duplicate. `type` may be left out, so `{}` complains of `argument`, and `[]` reports
    // length 1, the position of `argument`, instead of 0.
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected a map", "logging"},
        {R"({"client":5})", "invalid type: integer `5`, expected struct VersionLogging", "logging.client"},
        {R"({"client":{}})", "missing field `argument`", "logging.client"},
        {R"({"client":[]})", "invalid length 1, expected struct VersionLogging with 3 elements", "logging.client"},
        {R"({"client":{"argument":"a"}})", "missing field `file`", "logging.client"},
        {R"({"client":{"argument":"a","argument":"b"}})", "duplicate field `argument`", "logging.client"},
        {R"({"client":{"type":"log4j2-xml","type":"log4j2-xml"}})", "duplicate field `type`", "logging.client"},
        {R"({"client":{"file":{},"file":{}}})", "missing field `id`", "logging.client.file"},
        {R"({"client":{"file":{"id":"x","url":"u"},"file":{}}})", "duplicate field `file`", "logging.client"},
        {R"({"client":{"type":"log4j","argument":"a"}})", "unknown variant `log4j`, expected `log4j2-xml`",
         "logging.client.type"},
        {R"({"client":{"type":null}})", "expected value", "logging.client.type"},
        {R"({"client":{"argument":5}})", "invalid type: integer `5`, expected a string", "logging.client.argument"},
        {R"({"client":{"argument":"a","file":{"id":"x"}}})", "missing field `url`", "logging.client.file"},
    };
    for (const Case& c : cases)
        read_all<VersionMetadata>(std::string(R"({"id":"v","logging":)") + c.logging + "}", fails(c.message, c.path));
}

}  // namespace

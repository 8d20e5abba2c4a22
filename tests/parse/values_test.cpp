/*
 * Pins down the grammar of command line values by calling the parse functions directly, without
 * running a command. Most tests walk a table of inputs, each paired with either the expected value
 * or the exact error text. They cover start versions, resolutions, unsigned integers and ports,
 * and library exclusion patterns with their wildcard matching. Because error texts are compared
 * word for word in most tables, rewording a message means changing the table as well.
 */
#include <gtest/gtest.h>

#include "parse/integers.hpp"
#include "parse/start_version.hpp"

namespace {

using namespace qls;
using parse::StartVersion;
using SV = StartVersion;
using fabric::GameVersion;
using fabric::LoaderKind;
using fabric::LoaderVersion;

SV fab(LoaderKind k, GameVersion g, LoaderVersion l) { return SV{SV::Fabric{k, std::move(g), std::move(l)}}; }
// An empty optional means that no game version was named, and the flag then tells whether the
// stable or the unstable channel is wanted.
SV forge_game(forge::LoaderKind k, std::optional<std::string> g, bool stable) {
    return SV{SV::ForgeGame{k, std::move(g), stable}};
}

// Without a colon the text is a Mojang version, even if it spells an installer kind: "forge" gives
// Mojang{"forge"}. Only the exact lowercase words "release" and "snapshot" are special, so
// "Release" is taken as a version name.
TEST(StartVersionGrammar, EveryForm) {
    using FK = forge::LoaderKind;
    struct Case {
        const char* text;
        SV want;
    };
    // For the fabric family an empty parameter means stable, "stable" and "unstable" are keywords,
    // and anything else is a name, so "fabric:release" asks for a game version called "release".
    // Forge differs: an empty or "release" first parameter names no game version, but "stable"
    // there is a plain name. Its second parameter is a channel when empty, "stable" or "unstable";
    // any other text is a full loader version and yields ForgeLoader instead of ForgeGame.
    const Case cases[] = {
        {"release", SV{SV::Release{}}},
        {"snapshot", SV{SV::Snapshot{}}},
        {"", SV{SV::Release{}}},
        {"mojang:", SV{SV::Release{}}},
        {"mojang:release", SV{SV::Release{}}},
        {"mojang:snapshot", SV{SV::Snapshot{}}},
        {"mojang:Snapshot", SV{SV::Mojang{"Snapshot"}}},
        {"1.21.4", SV{SV::Mojang{"1.21.4"}}},
        {"mojang", SV{SV::Mojang{"mojang"}}},
        {"forge", SV{SV::Mojang{"forge"}}},
        {"Release", SV{SV::Mojang{"Release"}}},
        {"fabric:", fab(LoaderKind::Fabric, GameVersion::stable(), LoaderVersion::stable())},
        {"fabric::", fab(LoaderKind::Fabric, GameVersion::stable(), LoaderVersion::stable())},
        {"fabric:release", fab(LoaderKind::Fabric, GameVersion::named("release"), LoaderVersion::stable())},
        {"fabric:unstable:stable", fab(LoaderKind::Fabric, GameVersion::unstable(), LoaderVersion::stable())},
        {"quilt:1.20.1:unstable", fab(LoaderKind::Quilt, GameVersion::named("1.20.1"), LoaderVersion::unstable())},
        {"legacyfabric:1.8.9:0.15.0",
         fab(LoaderKind::LegacyFabric, GameVersion::named("1.8.9"), LoaderVersion::named("0.15.0"))},
        {"babric::0.16.9", fab(LoaderKind::Babric, GameVersion::stable(), LoaderVersion::named("0.16.9"))},
        {"forge:", forge_game(FK::Forge, std::nullopt, true)},
        {"forge:release", forge_game(FK::Forge, std::nullopt, true)},
        {"forge::", forge_game(FK::Forge, std::nullopt, true)},
        {"forge::stable", forge_game(FK::Forge, std::nullopt, true)},
        {"forge::unstable", forge_game(FK::Forge, std::nullopt, false)},
        {"forge:stable", forge_game(FK::Forge, "stable", true)},
        {"forge:1.20.1:unstable", forge_game(FK::Forge, "1.20.1", false)},
        {"neoforge:1.21.1", forge_game(FK::NeoForge, "1.21.1", true)},
        {"neoforge::21.1.77", SV{SV::ForgeLoader{FK::NeoForge, "21.1.77"}}},
        {"forge::1.21.4-54.0.12", SV{SV::ForgeLoader{FK::Forge, "1.21.4-54.0.12"}}},
    };
    for (const Case& c : cases) {
        auto got = parse::parse_start_version(c.text);
        // A fatal assertion is needed here, since the result is dereferenced on the next line.
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(StartVersionGrammar, Errors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // In the first case "47.1.0" is no channel word, so it counts as a full loader version and the
    // game version before it has to be empty. "foo:a:b:c:d" has too many parameters as well, yet
    // the unknown kind is what gets reported. Kinds are case-sensitive, and an empty kind is
    // reported with nothing after the colon.
    for (const Case& c : {
             Case{"forge:1.20.1:47.1.0", "first parameter should be empty when specifying full loader version"},
             Case{"fabric:a:b:c", "too much parameters for this installer kind"},
             Case{"mojang:1.20:x", "too much parameters for this installer kind"},
             Case{"Fabric:1.20.1", "unknown installer kind: Fabric"},
             Case{":1.20", "unknown installer kind: "},
             Case{"foo:a:b:c:d", "unknown installer kind: foo"},
             Case{"raw:x", "unknown installer kind: raw"},
         }) {
        auto got = parse::parse_start_version(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

TEST(Resolution, ParsesAndReportsEachSide) {
    struct Case {
        const char* text;
        // An empty optional marks an input that must fail; only then is the error text compared.
        std::optional<parse::Resolution> want;
        const char* error;
    };
    // The split is at the first lowercase x, so "1920x1080x1" leaves "1080x1" as the height. Each
    // side is limited to 65535 and may carry a plus sign, but a lone plus is an invalid digit, not
    // an empty number. Digits are judged from left to right: "99999a" exceeds the limit at its
    // fifth digit before the letter is reached, whereas "6553" still fits, so "6553a" fails on the
    // letter.
    for (const Case& c : {
             Case{"1920x1080", parse::Resolution{1920, 1080}, ""},
             Case{"+1920x+1080", parse::Resolution{1920, 1080}, ""},
             Case{"0x0", parse::Resolution{0, 0}, ""},
             Case{"65535x65535", parse::Resolution{65535, 65535}, ""},
             Case{"1920X1080", std::nullopt, "invalid resolution syntax, expecting <width>x<height>"},
             Case{"1920x", std::nullopt, "invalid resolution height: cannot parse integer from empty string"},
             Case{"x1080", std::nullopt, "invalid resolution width: cannot parse integer from empty string"},
             Case{"70000x10", std::nullopt, "invalid resolution width: number too large to fit in target type"},
             Case{"1920x1080x1", std::nullopt, "invalid resolution height: invalid digit found in string"},
             Case{"-1x10", std::nullopt, "invalid resolution width: invalid digit found in string"},
             Case{"+x10", std::nullopt, "invalid resolution width: invalid digit found in string"},
             Case{" 1x1", std::nullopt, "invalid resolution width: invalid digit found in string"},
             Case{"10x99999a", std::nullopt, "invalid resolution height: number too large to fit in target type"},
             Case{"10x6553a", std::nullopt, "invalid resolution height: invalid digit found in string"},
         }) {
        auto got = parse::parse_resolution(c.text);
        if (c.want) {
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            EXPECT_EQ(*got, *c.want) << c.text;
        } else {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error(), c.error) << c.text;
        }
    }
}

TEST(Integers, UnsignedLimitsAndPorts) {
    // Each value_or fallback differs from the expected number, so a failed parse cannot pass as a
    // success. The next line goes one above the 64-bit maximum to hit the overflow error.
    EXPECT_EQ(parse::parse_uint<std::uint64_t>("18446744073709551615").value_or(0), UINT64_MAX);
    EXPECT_EQ(parse::parse_uint<std::uint64_t>("18446744073709551616").error(), parse::int_too_large);
    EXPECT_EQ(parse::parse_uint<std::uint64_t>("+5").value_or(0), 5u);
    EXPECT_EQ(parse::parse_uint<std::uint64_t>("-1").error(), parse::int_invalid_digit);
    EXPECT_EQ(parse::parse_uint<std::uint8_t>("255").value_or(0), 255);
    EXPECT_EQ(parse::parse_uint<std::uint8_t>("256").error(), parse::int_too_large);
    EXPECT_EQ(parse::parse_uint<std::uint8_t>("").error(), parse::int_empty);

    // The fallback is 1 here because 0 is the expected port.
    EXPECT_EQ(parse::parse_port("0").value_or(1), 0);
    EXPECT_EQ(parse::parse_port("65535").value_or(0), 65535);
    EXPECT_EQ(parse::parse_port("+25565").value_or(0), 25565);
    // Ports separate a number outside the range from text that is no number. "-1" belongs to the
    // first group, although parse_uint above calls its minus sign an invalid digit, and so does a
    // number too big for 64 bits.
    for (const char* out_of_range : {"65536", "-1", "99999999999999999999999"}) {
        auto p = parse::parse_port(out_of_range);
        ASSERT_FALSE(p) << out_of_range;
        EXPECT_NE(p.error().find("out of the range 0 to 65535"), std::string::npos) << p.error();
    }
    // A lone "-" and "--1" are not numbers, so the range message would mislead. Only its absence
    // is checked, not the exact wording.
    for (const char* invalid : {"", "abc", "12a", "-", "--1"}) {
        auto p = parse::parse_port(invalid);
        ASSERT_FALSE(p) << invalid;
        EXPECT_EQ(p.error().find("out of the range"), std::string::npos) << invalid << ": " << p.error();
    }
}

TEST(ExcludeLib, PatternsAndMatching) {
    auto lwjgl = parse::parse_exclude_lib("org.lwjgl:*:*");
    ASSERT_TRUE(lwjgl);
    EXPECT_EQ(lwjgl->artifact(), "*");
    // A group alone is rejected; the message shows that artifact and version are required while
    // classifier and extension are optional.
    auto bad = parse::parse_exclude_lib("org.lwjgl");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "invalid exclude lib pattern, expected <group>:<artifact>:<version>[:<classifier>][@<extension>]");

    struct Case {
        const char* pattern;
        const char* text;
        bool want;
    };
    // Only the first star acts as a wildcard, and it may stand for nothing; a later star is an
    // ordinary character. "*natives*" therefore wants text ending in "natives*", which
    // "x-natives*" does and "natives-windows" does not. The parts before and after the star may
    // not overlap, so "a*a" needs at least two characters. Without a star the whole text must be
    // equal.
    for (const Case& c : {
             Case{"*", "anything", true},
             Case{"*", "", true},
             Case{"lwjgl*", "lwjgl-glfw", true},
             Case{"lwjgl*", "lwjg", false},
             Case{"*natives*", "natives-windows", false},
             Case{"*natives*", "x-natives*", true},
             Case{"a*a", "a", false},
             Case{"a*a", "aa", true},
             Case{"*-linux", "natives-linux", true},
             Case{"abc", "abc", true},
             Case{"abc", "abcd", false},
         }) {
        EXPECT_EQ(parse::wildcard_match(c.pattern, c.text), c.want) << c.pattern << " vs " << c.text;
    }
}

}  // namespace

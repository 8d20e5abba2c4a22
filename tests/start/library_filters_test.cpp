/*
 * Checks library exclusion at three depths: one pattern against one coordinate, a list of patterns
 * against one library, and the event entry point that edits a whole list. Patterns come from the
 * option parser, so the tests use the same pattern syntax as the command line. Output is captured
 * in machine mode and compared byte for byte.
 */
#include "start/library_filters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/capture.hpp"
#include "parse/start_version.hpp"

namespace qls::start {
namespace {

using output::Mode;
using output::testing::Capture;

// The parse result is dereferenced unchecked, so callers must pass text that parses as a pattern.
maven::Gav pattern(const char* text) { return *parse::parse_exclude_lib(text); }

// A wildcard works inside one part and the whole part must match: "3.*" takes 3.2.2 but not 2.9.4,
// and "org.lwjgl" does not take "org.lwjgl.lwjgl".
TEST(LibraryMatches, ComparesEachPartWithItsWildcard) {
    const struct {
        const char* pattern;
        const char* coordinate;
        bool matches;
    } cases[] = {
        {"org.lwjgl:lwjgl:3.3.1", "org.lwjgl:lwjgl:3.3.1", true},
        {"org.lwjgl:*:*", "org.lwjgl:lwjgl-glfw:3.3.1", true},
        {"org.lwjgl:*:*", "org.lwjgl:lwjgl:3.3.1:natives-linux", false},  // a classifier on one side only
        {"org.lwjgl:lwjgl:3.3.1:natives-*", "org.lwjgl:lwjgl:3.3.1:natives-linux", true},
        {"org.lwjgl:lwjgl:3.3.1:natives-*", "org.lwjgl:lwjgl:3.3.1", false},
        {"org.lwjgl:lwjgl:3.3.1:*-arm64", "org.lwjgl:lwjgl:3.3.1:natives-linux", false},
        {"org.lwjgl:lwjgl:3.*", "org.lwjgl:lwjgl:3.2.2", true},
        {"org.lwjgl:lwjgl:3.*", "org.lwjgl:lwjgl:2.9.4", false},
        {"*.lwjgl:lwjgl:*", "org.lwjgl:lwjgl:3.3.1", true},
        {"org.lwjgl:lwjgl:*", "org.lwjgl.lwjgl:lwjgl:2.9.4", false},
        {"org.lwjgl:lwjgl:*@jar", "org.lwjgl:lwjgl:3.3.1", true},  // no extension is "jar"
        {"org.lwjgl:lwjgl:*", "org.lwjgl:lwjgl:3.3.1@jar", true},
        {"org.lwjgl:lwjgl:*", "org.lwjgl:lwjgl:3.3.1@zip", false},
        {"org.lwjgl:lwjgl:*@*", "org.lwjgl:lwjgl:3.3.1@zip", true},
        {"*:*:*", "net.minecraft:launchwrapper:1.12", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library_matches(pattern(c.pattern), *maven::Gav::parse(c.coordinate)), c.matches)
            << c.pattern << " against " << c.coordinate;
    }
}

TEST(ExcludeLibraries, NamesTheFirstPatternThatMatched) {
    parse::StartArgs args;
    args.exclude_lib = {pattern("com.mojang:*:*"), pattern("*:*:*")};
    base::LoadedLibrary lib;
    lib.gav = *maven::Gav::parse("com.mojang:brigadier:1.0.18");
    Capture machine(Mode::Machine);
    // False means drop the library. Both patterns match it, yet only the first in option order is
    // reported.
    EXPECT_FALSE(exclude_libraries(args, machine.out, lib));
    EXPECT_EQ(machine.sink.bytes, "exclude_library\tcom.mojang:brigadier:1.0.18\tcom.mojang:*:*\n");

    args.exclude_lib = {pattern("org.lwjgl:*:*")};
    Capture none(Mode::Machine);
    // True means keep, and a kept library prints nothing.
    EXPECT_TRUE(exclude_libraries(args, none.out, lib));
    EXPECT_EQ(none.sink.bytes, "");
}

TEST(ApplyLibraryFilters, LeavesOtherEventsAndEmptyOptionsAlone) {
    Capture cap(Mode::Machine);
    parse::StartArgs args;
    std::vector<base::LoadedLibrary> libs(2);
    libs[0].gav = *maven::Gav::parse("a:b:1");
    libs[1].gav = *maven::Gav::parse("a:c:1");
    // The filter can edit the list in place, so the comparison needs a copy taken beforehand.
    const auto before = libs;
    apply_library_filters(cap.out, args, base::Event(base::FilterLibraries{libs}));
    EXPECT_EQ(libs, before);
    apply_library_filters(cap.out, args, base::Event(base::LoadedLibraries{libs}));
    args.exclude_lib = {pattern("a:*:*")};
    // The pattern would match both libraries here, so an unchanged list shows that the event type
    // decides.
    apply_library_filters(cap.out, args, base::Event(base::LoadedLibraries{libs}));
    EXPECT_EQ(libs, before);
    EXPECT_EQ(cap.sink.bytes, "");
}

}  // namespace
}  // namespace qls::start

// The Mojang layer's own events through the handler, and the library filters reached
// through the Mojang event type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/capture.hpp"
#include "parse/start_version.hpp"
#include "start/cli_handler.hpp"

namespace qls::start {
namespace {

using output::Mode;
using output::testing::Capture;

// Sends the same ten events through three setups. Machine mode prints all of them; human mode at
// verbosity 0 leaves out the invalidation and the fixes but keeps the warnings; verbosity 1 brings
// the rest back.
TEST(MojangEvents, PrintEachEventInBothModes) {
    const std::vector<moj::Event> events = {
        moj::InvalidatedVersion{"1.21"},
        moj::FetchVersion{"1.21"},
        moj::FetchedVersion{"1.21"},
        moj::FixedLegacyQuickPlay{},
        moj::FixedLegacyProxy{"betacraft.uk", 11705},
        moj::FixedLegacyMergeSort{},
        moj::FixedLegacyResolution{},
        moj::FixedBrokenAuthlib{},
        moj::WarnUnsupportedQuickPlay{},
        moj::WarnUnsupportedResolution{},
    };
    const std::string machine =
        "invalidated_version\t1.21\nfetch_version\t1.21\nfetched_version\t1.21\nfixed_legacy_quick_play\n"
        "fixed_legacy_proxy\tbetacraft.uk\t11705\nfixed_legacy_merge_sort\nfixed_legacy_resolution\n"
        "fixed_broken_authlib\nwarn_unsupported_quick_play\nwarn_unsupported_resolution\n";
    const std::string warnings =
        "\r[ WARN ] Quick play has been requested but is not supported\n"
        "\r[ WARN ] Resolution has been requested but is not supported\n";
    // The pending line has no line feed. The next entry starts with a carriage return and so
    // overwrites it on a terminal, and only the finished entry ends the line.
    const std::string human = "\r[  ..  ] Fetching version 1.21\r[  OK  ] Fetched version 1.21\n" + warnings;
    const std::string verbose =
        "\r[ INFO ] Version 1.21 invalidated\n"
        "\r[  ..  ] Fetching version 1.21\r[  OK  ] Fetched version 1.21\n"
        "\r[ INFO ] Fixed: legacy quick play\n"
        "\r[ INFO ] Fixed: legacy proxy (betacraft.uk:11705)\n"
        "\r[ INFO ] Fixed: legacy merge sort\n"
        "\r[ INFO ] Fixed: legacy resolution\n"
        "\r[ INFO ] Fixed: broken authlib\n" +
        warnings;
    const struct {
        Mode mode;
        std::uint8_t verbosity;
        // A reference, not a copy: the trace label below finds the machine run by comparing
        // addresses.
        const std::string& expected;
    } runs[] = {{Mode::Machine, 0, machine}, {Mode::Human, 0, human}, {Mode::Human, 1, verbose}};
    for (const auto& r : runs) {
        SCOPED_TRACE(&r.expected == &machine ? "machine" : r.verbosity ? "human -v" : "human");
        // Each run gets a fresh capture and handler, so no pending line or other state carries
        // over.
        Capture cap(r.mode, r.verbosity);
        parse::StartArgs args;
        CliHandler handler(cap.out, args);
        // Events go in through the base interface, which shows that the virtual call reaches this
        // handler.
        moj::Handler& as_mojang = handler;
        for (const moj::Event& e : events) as_mojang.on_event(e);
        EXPECT_EQ(cap.sink.bytes, r.expected);
    }
}

// Base events wrapped in the Mojang event type must still reach the library filters and the extra
// class entries, and not merely be printed.
TEST(MojangEvents, BaseEventsKeepTheirFiltersAndEntries) {
    Capture cap(Mode::Machine, 0);
    parse::StartArgs args;
    args.exclude_lib = {*parse::parse_exclude_lib("com.mojang:*:*")};
    args.include_class = {"extra.jar"};
    CliHandler handler(cap.out, args);
    moj::Handler& as_mojang = handler;

    base::LoadedLibrary kept, dropped;
    kept.gav = *maven::Gav::parse("org.ow2.asm:asm:9.6");
    dropped.gav = *maven::Gav::parse("com.mojang:brigadier:1.0.18");
    // The library to drop comes first, so the kept one has to move to index 0.
    std::vector<base::LoadedLibrary> libs = {dropped, kept};
    // The event refers to the caller's vector, so the handler's removal shows up in libs itself.
    as_mojang.on_event(moj::from_base(base::FilterLibraries{libs}));
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_EQ(libs[0].gav.text(), "org.ow2.asm:asm:9.6");

    std::vector<std::filesystem::path> class_files, natives_files;
    // Both lists start empty. The include_class entry is added to the class files only, and the
    // natives stay empty.
    as_mojang.on_event(moj::from_base(base::FilterLibrariesFiles{class_files, natives_files}));
    EXPECT_EQ(class_files, std::vector<std::filesystem::path>{"extra.jar"});
    as_mojang.on_event(moj::from_base(base::LoadedLibrariesFiles{class_files, natives_files}));
    // The order of the records follows the calls: the two filter steps report their changes first,
    // then the loaded event lists the resulting files.
    EXPECT_EQ(cap.sink.bytes,
              "exclude_library\tcom.mojang:brigadier:1.0.18\tcom.mojang:*:*\ninclude_class_file\textra.jar\n"
              "loaded_libraries_files\nloaded_class_files\textra.jar\nloaded_natives_files\n");
}

}  // namespace
}  // namespace qls::start

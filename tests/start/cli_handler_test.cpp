/*
 * Feeds installer events to the command-line handler and compares the exact bytes it prints in
 * machine mode, in human mode and in human mode with -v. Each table case is a function that sends
 * events to an Install, which joins a captured output, the start options and a clock that moves
 * only when a case moves it. Some events refer to the sender's own variables, which the handler
 * may change, so the cases also check those after sending. Since the handler remembers things
 * between events, such as the Java major version asked for or the start of a download, the order
 * of events within a case matters.
 */
#include "start/cli_handler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/capture.hpp"
#include "parse/start_version.hpp"

namespace qls::start {
namespace {

using namespace std::chrono_literals;
using output::Mode;
using output::ProgressClock;
using output::testing::Capture;
using Paths = std::vector<std::filesystem::path>;

// The parse result is dereferenced without a check, so the text has to be a valid coordinate. The
// same goes for the pattern helper below.
maven::Gav gav(const char* text) { return *maven::Gav::parse(text); }
maven::Gav pattern(const char* text) { return *parse::parse_exclude_lib(text); }

// Treats a library with a classifier as a natives library, which is enough for the coordinates
// used here.
base::LoadedLibrary library(const char* coordinate) {
    base::LoadedLibrary lib;
    lib.gav = gav(coordinate);
    lib.path = lib.gav.file();
    lib.natives = lib.gav.classifier().has_value();
    return lib;
}

// One install's handler over a captured output, with a clock the events move forward.
struct Install {
    Capture cap;
    parse::StartArgs args;
    // Starts at the clock's origin and moves only when a case adds to it, so elapsed times and
    // speeds come out exact.
    ProgressClock::time_point now{};
    CliHandler handler;
    Install(Mode mode, std::uint8_t verbosity, parse::StartArgs start_args)
        : cap(mode, verbosity), args(std::move(start_args)), handler(cap.out, args, {}, {}, [this] { return now; }) {}
    void send(const base::Event& event) { handler.on_event(event); }
};

// One sequence of events with the output expected from each of the three runs. The options come
// last and have a default, so a case that needs none can leave them out.
struct Case {
    const char* name;
    std::function<void(Install&)> run;
    std::string machine;
    std::string human;          // without -v
    std::string human_verbose;  // with -v
    parse::StartArgs args = {};
};

// Sends the events of the library step in order and checks the lists after each filter event. It
// needs the options from library_options; without them nothing would be excluded or added.
void libraries_step(Install& in) {
    // What the installer has resolved and then checked, as the library step hands it over.
    std::vector<base::LoadedLibrary> libs = {library("org.lwjgl:lwjgl:3.3.1"),
                                             library("org.lwjgl:lwjgl:3.3.1:natives-linux"),
                                             library("com.mojang:brigadier:1.0.18"),
                                             library("org.lwjgl:lwjgl-glfw:3.3.1")};
    in.send(base::LoadLibraries{});
    // The handler removes entries from libs itself. Both libraries of the excluded group without a
    // classifier go, while the natives one stays, because the pattern names no classifier.
    in.send(base::FilterLibraries{libs});
    // An ASSERT, since the next lines index the list. It leaves just this function, so the output
    // comparison in the caller still runs and fails too.
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0].gav.text(), "org.lwjgl:lwjgl:3.3.1:natives-linux");
    EXPECT_EQ(libs[1].gav.text(), "com.mojang:brigadier:1.0.18");
    in.send(base::LoadedLibraries{libs});
    Paths class_files = {"libraries/com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar"};
    Paths natives_files = {"libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"};
    // Files from the options are appended after the resolved ones, in the order given: one class
    // file becomes three and one natives file becomes two, hence the 3+2 in the human output.
    in.send(base::FilterLibrariesFiles{class_files, natives_files});
    EXPECT_EQ(class_files, (Paths{"libraries/com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar", "extra/a.jar",
                                  "extra/b.jar"}));
    EXPECT_EQ(natives_files, (Paths{"libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                    "/usr/lib/libglfw.so"}));
    // The LWJGL version is reported here although the plain lwjgl library was excluded, because
    // its natives variant is still in the last resolved list.
    in.send(base::LoadedLibrariesFiles{class_files, natives_files});
}

parse::StartArgs library_options() {
    parse::StartArgs a;
    a.exclude_lib = {pattern("org.lwjgl:*:*")};
    a.include_class = {"extra/a.jar", "extra/b.jar"};
    a.include_natives = {"/usr/lib/libglfw.so"};
    return a;
}

const std::filesystem::path kVersionFile = "versions/1.21/1.21.json";
const std::filesystem::path kClient = "versions/1.21/1.21.jar";
const std::filesystem::path kJava = "/usr/lib/jvm/java-17/bin/java";

TEST(CliHandler, PrintsEachEventInBothModes) {
    // In human output each line starts with a carriage return. A pending line has no newline, so
    // the next line is drawn over it, while a finished, information or warning line ends with one.
    // Machine output is one record per line with tab-separated fields and does not depend on the
    // pending state.
    const std::vector<Case> cases = {
        {"an empty feature set",
         [](Install& in) {
             // With no features the machine record has no fields after its name, and the -v line
             // shows a pair of braces.
             base::FeatureSet features;
             in.send(base::FilterFeatures{features});
             EXPECT_TRUE(features.empty());
             in.send(base::LoadedFeatures{features});
         },
         "loaded_features\n", "", "\r[ INFO ] Features loaded: {}\n"},
        {"a feature set of two, in the set's order",
         [](Install& in) {
             // Written here in the opposite order to the output: the set is sorted, so
             // has_custom_resolution is printed first.
             base::FeatureSet features = {"is_demo_user", "has_custom_resolution"};
             in.send(base::FilterFeatures{features});
             EXPECT_EQ(features.size(), 2u);
             in.send(base::LoadedFeatures{features});
         },
         "loaded_features\thas_custom_resolution\tis_demo_user\n", "",
         "\r[ INFO ] Features loaded: has_custom_resolution, is_demo_user\n"},
        {"the hierarchy, child first",
         [](Install& in) {
             std::vector<base::HierarchyVersion> h(2);
             h[0].id = "fabric-loader-0.16.9-1.21";
             h[1].id = "1.21";
             in.send(base::LoadHierarchy{"fabric-loader-0.16.9-1.21"});
             in.send(base::LoadedHierarchy{h});
         },
         "load_hierarchy\tfabric-loader-0.16.9-1.21\nloaded_hierarchy\tfabric-loader-0.16.9-1.21\t1.21\n", "",
         "\r[ INFO ] Hierarchy loading from fabric-loader-0.16.9-1.21\n"
         "\r[ INFO ] Hierarchy loaded: fabric-loader-0.16.9-1.21 -> 1.21\n"},
        {"a version: the metadata file only with -v, over the pending line",
         [](Install& in) {
             // The event refers to this flag so that a handler can set it. This handler must leave
             // it false, and it prints nothing for the event in any mode.
             bool retry = false;
             in.send(base::LoadVersion{"1.21", kVersionFile});
             in.send(base::NeedVersion{"1.21", kVersionFile, retry});
             EXPECT_FALSE(retry);
             in.send(base::LoadedVersion{"1.21", kVersionFile});
         },
         "load_version\t1.21\nloaded_version\t1.21\n",
         "\r[  ..  ] Loading version 1.21\r[  OK  ] Loaded version 1.21\n",
         "\r[  ..  ] Loading version 1.21\r[ INFO ] Loading version metadata: versions/1.21/1.21.json\n"
         "\r[  OK  ] Loaded version 1.21\n"},
        {"the client",
         [](Install& in) {
             // The path of the client appears just in the machine record; -v adds nothing here.
             in.send(base::LoadClient{});
             in.send(base::LoadedClient{kClient});
         },
         "load_client\nloaded_client\tversions/1.21/1.21.jar\n", "\r[  ..  ] Loading client\r[  OK  ] Loaded client\n",
         "\r[  ..  ] Loading client\r[  OK  ] Loaded client\n"},
        {"libraries: an exclusion keeps the natives classifier, inclusions follow the resolved files",
         libraries_step,
         "load_libraries\n"
         "exclude_library\torg.lwjgl:lwjgl:3.3.1\torg.lwjgl:*:*\n"
         "exclude_library\torg.lwjgl:lwjgl-glfw:3.3.1\torg.lwjgl:*:*\n"
         "loaded_libraries\torg.lwjgl:lwjgl:3.3.1:natives-linux\tcom.mojang:brigadier:1.0.18\n"
         "include_class_file\textra/a.jar\n"
         "include_class_file\textra/b.jar\n"
         "include_natives_file\t/usr/lib/libglfw.so\n"
         "loaded_libraries_files\n"
         "loaded_class_files\tlibraries/com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar\textra/a.jar\textra/b.jar\n"
         "loaded_natives_files\tlibraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar\t/usr/lib/libglfw.so\n"
         "loaded_lwjgl_version\t3.3.1\n",
         "\r[  ..  ] Loading libraries\r[  ..  ] Loaded 2 libraries, now verifying"
         "\r[  OK  ] Loaded and verified 3+2 libraries\n",
         "\r[  ..  ] Loading libraries"
         "\r[ INFO ] Excluded library org.lwjgl:lwjgl:3.3.1 because it matched org.lwjgl:*:*\n"
         "\r[ INFO ] Excluded library org.lwjgl:lwjgl-glfw:3.3.1 because it matched org.lwjgl:*:*\n"
         "\r[  ..  ] Loaded 2 libraries, now verifying"
         "\r[ INFO ] Included class file: extra/a.jar\n"
         "\r[ INFO ] Included class file: extra/b.jar\n"
         "\r[ INFO ] Included natives file: /usr/lib/libglfw.so\n"
         "\r[  OK  ] Loaded and verified 3+2 libraries\n"
         "\r[ INFO ] Loaded LWJGL version: 3.3.1\n",
         library_options()},
        {"libraries without LWJGL and without options: the last resolved list decides",
         [](Install& in) {
             // This first list does contain lwjgl, but the second replaces it and holds only
             // lwjgl-glfw, so no version may be reported at the end. A handler that kept the 3.2.2
             // from the first list would fail this case.
             std::vector<base::LoadedLibrary> with = {library("org.lwjgl:lwjgl:3.2.2")};
             in.send(base::LoadedLibraries{with});
             std::vector<base::LoadedLibrary> libs = {library("org.lwjgl:lwjgl-glfw:3.3.1")};
             in.send(base::FilterLibraries{libs});
             EXPECT_EQ(libs.size(), 1u);
             in.send(base::LoadedLibraries{libs});
             // Stands in for both the class and the natives list. With no files in the options
             // nothing is added, and the count reads 0+0.
             Paths none;
             in.send(base::FilterLibrariesFiles{none, none});
             EXPECT_TRUE(none.empty());
             in.send(base::LoadedLibrariesFiles{none, none});
         },
         "loaded_libraries\torg.lwjgl:lwjgl:3.2.2\n"
         "loaded_libraries\torg.lwjgl:lwjgl-glfw:3.3.1\n"
         "loaded_libraries_files\nloaded_class_files\nloaded_natives_files\n",
         "\r[  ..  ] Loaded 1 libraries, now verifying\r[  ..  ] Loaded 1 libraries, now verifying"
         "\r[  OK  ] Loaded and verified 0+0 libraries\n",
         "\r[  ..  ] Loaded 1 libraries, now verifying\r[  ..  ] Loaded 1 libraries, now verifying"
         "\r[  OK  ] Loaded and verified 0+0 libraries\n"},
        {"no logger, then a logger",
         [](Install& in) {
             // This event prints a finished line at once, with no pending line before it, so the
             // line for the next logger starts below it.
             in.send(base::NoLogger{});
             in.send(base::LoadLogger{"client-1.12.xml"});
             in.send(base::LoadedLogger{"client-1.12.xml"});
         },
         "no_logger\nload_logger\tclient-1.12.xml\nloaded_logger\tclient-1.12.xml\n",
         "\r[  OK  ] No logger\n\r[  ..  ] Loading logger client-1.12.xml\r[  OK  ] Loaded logger client-1.12.xml\n",
         "\r[  OK  ] No logger\n\r[  ..  ] Loading logger client-1.12.xml\r[  OK  ] Loaded logger client-1.12.xml\n"},
        {"no asset index", [](Install& in) { in.send(base::NoAssets{}); }, "no_assets\n", "\r[  OK  ] No assets\n",
         "\r[  OK  ] No assets\n"},
        {"assets",
         [](Install& in) {
             // The count arrives while the line is still pending. The newline comes only with the
             // verification event, so the three texts share one line on the screen.
             in.send(base::AssetsLoading{"17"});
             in.send(base::AssetsLoaded{"17", 4215});
             in.send(base::VerifiedAssets{"17", 4215});
         },
         "assets_loading\t17\nassets_loaded\t17\t4215\nverified_assets\t17\t4215\n",
         "\r[  ..  ] Loading assets 17\r[  ..  ] Loaded 4215 assets 17\r[  OK  ] Loaded and verified 4215 assets 17\n",
         "\r[  ..  ] Loading assets 17\r[  ..  ] Loaded 4215 assets 17\r[  OK  ] Loaded and verified 4215 assets 17\n"},
        {"an incompatible runtime of unknown version after the major version was asked",
         [](Install& in) {
             // The handler has to remember the 21, because the later event doesn't carry it and
             // the warning names it. A missing version is left out of the machine record and shown
             // to people as unknown.
             in.send(base::LoadJvm{21});
             in.send(base::FoundJvmSystemVersion{kJava, "17.0.2", false});
             in.send(base::LoadedJvm{kJava, std::nullopt, false});
         },
         "load_jvm\t21\n"
         "found_jvm_system_version\t/usr/lib/jvm/java-17/bin/java\t17.0.2\tfalse\n"
         "loaded_jvm\t/usr/lib/jvm/java-17/bin/java\n"
         "warn_jvm_likely_incompatible\n",
         "\r[  ..  ] Loading JVM (major version 21)\r[  OK  ] Loaded JVM (unknown version)\n"
         "\r[ WARN ] Loaded JVM is likely incompatible with the game version, which requires major version 21\n",
         "\r[  ..  ] Loading JVM (major version 21)"
         "\r[ INFO ] Found system JVM at /usr/lib/jvm/java-17/bin/java, version 17.0.2, incompatible\n"
         "\r[  OK  ] Loaded JVM (unknown version)\n"
         "\r[ INFO ] Loaded JVM at /usr/lib/jvm/java-17/bin/java\n"
         "\r[ WARN ] Loaded JVM is likely incompatible with the game version, which requires major version 21\n"},
        {"an incompatible runtime without a major version asked names 0",
         [](Install& in) { in.send(base::LoadedJvm{kJava, "17.0.2", false}); },
         "loaded_jvm\t/usr/lib/jvm/java-17/bin/java\t17.0.2\nwarn_jvm_likely_incompatible\n",
         "\r[  OK  ] Loaded JVM (17.0.2)\n"
         "\r[ WARN ] Loaded JVM is likely incompatible with the game version, which requires major version 0\n",
         "\r[  OK  ] Loaded JVM (17.0.2)\n\r[ INFO ] Loaded JVM at /usr/lib/jvm/java-17/bin/java\n"
         "\r[ WARN ] Loaded JVM is likely incompatible with the game version, which requires major version 0\n"},
        {"a compatible runtime, and the vendor runtime notes shown only with -v",
         [](Install& in) {
             // The notes about the vendor's runtime are written in machine mode but need -v in
             // human mode. The last event says the runtime is compatible, so no warning follows.
             in.send(base::LoadJvm{17});
             in.send(base::WarnJvmUnsupportedDynamicCrt{});
             in.send(base::WarnJvmUnsupportedPlatform{});
             in.send(base::WarnJvmMissingDistribution{});
             in.send(base::FoundJvmSystemVersion{kJava, "17.0.2", true});
             in.send(base::LoadedJvm{kJava, "17.0.2", true});
         },
         "load_jvm\t17\nwarn_jvm_unsupported_dynamic_crt\nwarn_jvm_unsupported_platform\n"
         "warn_jvm_missing_distribution\nfound_jvm_system_version\t/usr/lib/jvm/java-17/bin/java\t17.0.2\ttrue\n"
         "loaded_jvm\t/usr/lib/jvm/java-17/bin/java\t17.0.2\n",
         "\r[  ..  ] Loading JVM (major version 17)\r[  OK  ] Loaded JVM (17.0.2)\n",
         "\r[  ..  ] Loading JVM (major version 17)"
         "\r[ INFO ] Couldn't find a Mojang JVM because your launcher is compiled with a static C runtime\n"
         "\r[ INFO ] Couldn't find a Mojang JVM because your platform is not supported\n"
         "\r[ INFO ] Couldn't find a Mojang JVM because the required distribution was not found\n"
         "\r[ INFO ] Found system JVM at /usr/lib/jvm/java-17/bin/java, version 17.0.2, compatible\n"
         "\r[  OK  ] Loaded JVM (17.0.2)\n"
         "\r[ INFO ] Loaded JVM at /usr/lib/jvm/java-17/bin/java\n"},
        {"the download with its progress, timed from its first report",
         [](Install& in) {
             // The handler could set this flag through the event, so the check makes sure that it
             // leaves the flag alone.
             bool cancel = false;
             in.send(base::DownloadResources{cancel});
             EXPECT_FALSE(cancel);
             in.now += 5s;  // the clock's origin is no download's start
             // The first report starts the timing and prints nothing. The next comes 2 seconds
             // later with 1500 bytes, so the speed is 750 bytes a second; counted from the clock's
             // origin it would be 1500 over 7 seconds, about 214. The last has 3000 bytes after 4
             // seconds, again 750.
             in.send(base::DownloadProgress{0, 3, 0, 3000});
             in.now += 2s;
             in.send(base::DownloadProgress{1, 3, 1500, 3000});
             in.now += 2s;
             in.send(base::DownloadProgress{3, 3, 3000, 3000});
             // Carries no numbers, so the final human line repeats the speed, size and count of
             // the last progress report.
             in.send(base::ResourcesDownloaded{});
             in.send(base::BinariesExtracted{"bin/1.21-8f0e"});
         },
         "download_resources\n"
         "download\t1/3\t1500/3000\t2\t750\n"
         "download\t3/3\t3000/3000\t4\t750\n"
         "resources_downloaded\n"
         "binaries_extracted\tbin/1.21-8f0e\n",
         "\r[  ..  ] Downloading"
         "\r[  ..  ] Downloading -- 750.0  B/s 50.0% (1/3)"
         "\r[  ..  ] Downloading -- 750.0  B/s 3 kB (3)"
         "\r[  OK  ] Downloaded -- 750.0  B/s 3 kB (3)\n",
         "\r[  ..  ] Downloading"
         "\r[  ..  ] Downloading -- 750.0  B/s 50.0% (1/3)"
         "\r[  ..  ] Downloading -- 750.0  B/s 3 kB (3)"
         "\r[  OK  ] Downloaded -- 750.0  B/s 3 kB (3)\n"
         "\r[ INFO ] Binaries extracted to bin/1.21-8f0e\n"},
    };
    for (const Case& c : cases) {
        // The expected text is held by reference, which is fine because the cases outlive this
        // array.
        const struct {
            Mode mode;
            std::uint8_t verbosity;
            const std::string& expected;
            const char* label;
        } runs[] = {{Mode::Machine, 0, c.machine, " (machine)"},
                    {Mode::Human, 0, c.human, " (human)"},
                    {Mode::Human, 1, c.human_verbose, " (human, -v)"}};
        for (const auto& r : runs) {
            // Adds the case and the mode to failure messages, including those from checks inside
            // the case's own function.
            SCOPED_TRACE(std::string(c.name) + r.label);
            // A new Install for each run, so no remembered version, timing or output carries over
            // from the run before.
            Install in(r.mode, r.verbosity, c.args);
            c.run(in);
            EXPECT_EQ(in.cap.sink.bytes, r.expected);
        }
    }
}

// The first download takes 4 seconds for 100 bytes, which gives 25 a second. The second moves 200
// bytes in 1 second, which gives 200. If the first timing ran on through the pause, the second
// record would show 65 seconds and a speed of about 3.
TEST(CliHandler, SuccessiveDownloadsAreEachTimedFromTheirOwnStart) {
    Install in(Mode::Machine, 0, {});
    in.send(base::DownloadProgress{0, 1, 0, 100});
    in.now += 4s;
    in.send(base::DownloadProgress{1, 1, 100, 100});
    in.now += 60s;  // a later download, such as a runtime's file list
    in.send(base::DownloadProgress{0, 2, 0, 200});
    in.now += 1s;
    in.send(base::DownloadProgress{2, 2, 200, 200});
    EXPECT_EQ(in.cap.sink.bytes, "download\t1/1\t100/100\t4\t25\ndownload\t2/2\t200/200\t1\t200\n");
}

}  // namespace
}  // namespace qls::start

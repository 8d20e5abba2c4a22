// The Forge-family installer run's events through the handler, under each loader's names:
// the reasons, the processors' descriptions and the nesting of everything the run prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmd/loader_names.hpp"
#include "output/capture.hpp"
#include "parse/start_version.hpp"
#include "start/cli_handler.hpp"

namespace qls::start {
namespace {

using forge::InstallReason;
using output::Mode;
using output::testing::Capture;

// Converting to forge::Handler first makes the lookup of on_event start in that interface, so the
// call takes a forge::Event whatever else CliHandler declares under the same name.
void send(CliHandler& handler, const forge::Event& event) {
    forge::Handler& as_forge = handler;
    as_forge.on_event(event);
}

// Only absent version metadata is printed as OK with "installing"; the other five reasons warn and
// say "reinstalling". Machine output carries no level, just the reason's key.
TEST(ForgeEvents, EachReasonWithItsKeyTextAndLevel) {
    const std::filesystem::path tmp = "/tmp/forge-1.20.1-47.1.3";
    const struct {
        InstallReason reason;
        std::string key;
        std::string human;
    } cases[] = {
        {InstallReason::missing_version_metadata, "missing_version_metadata",
         "[  OK  ] The version metadata is absent, installing"},
        {InstallReason::missing_core_library, "missing_core_library",
         "[ WARN ] The core loader library is absent, reinstalling"},
        {InstallReason::missing_client_extra, "missing_client_extra",
         "[ WARN ] The client extra is absent, reinstalling"},
        {InstallReason::missing_client_srg, "missing_client_srg", "[ WARN ] The client srg is absent, reinstalling"},
        {InstallReason::missing_patched_client, "missing_patched_client",
         "[ WARN ] The patched client is absent, reinstalling"},
        {InstallReason::missing_universal_client, "missing_universal_client",
         "[ WARN ] The universal client is absent, reinstalling"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // New captures for each reason keep the compared bytes to one event. Human output runs at
        // verbosity 1 because the directory line is left out at 0, as the nested run below shows.
        Capture machine(Mode::Machine, 0), human(Mode::Human, 1);
        parse::StartArgs args;
        CliHandler to_machine(machine.out, args, "neoforge", "NeoForge");
        CliHandler to_human(human.out, args, "neoforge", "NeoForge");
        send(to_machine, forge::Installing{tmp, c.reason});
        send(to_human, forge::Installing{tmp, c.reason});
        // One event makes two machine records, both prefixed with the id given to the handler:
        // "neoforge" yields neoforge_installing for the reason and neoforge_install_dir for the
        // path.
        EXPECT_EQ(machine.sink.bytes, "neoforge_installing\t" + c.key + "\nneoforge_install_dir\t" + tmp.string() +
                                          "\n");
        // The directory line is the first one nested under the run.
        EXPECT_EQ(human.sink.bytes, "\r" + c.human + "\n\r         [ INFO ] Installing in temporary directory: " +
                                        tmp.string() + "\n");
    }
}

// The artifact name alone does not settle the description. installertools needs a known task,
// while jarsplitter is described even with "--whatever". AutoRenamingTool has a text under
// net.neoforged but falls back to the coordinate under net.minecraftforge. Case counts: vignette
// matches and Vignette does not.
TEST(ForgeEvents, ProcessorsAreDescribedByArtifactTaskAndGroup) {
    const struct {
        const char* gav;
        std::optional<std::string_view> task;
        const char* description;  // nullptr: the coordinate
    } cases[] = {
        {"net.minecraftforge:vignette:0.2.3", std::nullopt, "Renaming client with mappings (Vignette)"},
        {"net.minecraftforge:jarsplitter:1.1.4", "--whatever", "Splitting client with mappings"},
        {"net.minecraftforge:binarypatcher:1.1.1", std::nullopt, "Patching client"},
        {"net.md-5:SpecialSource:1.11.0", std::nullopt, "Renaming client with mappings (SpecialSource)"},
        {"net.minecraftforge:installertools:1.4.1", "MCP_DATA", "Generating MCP data"},
        {"net.minecraftforge:installertools:1.4.1", "MERGE_MAPPING", "Merging MCP and Mojang mappings"},
        {"net.neoforged.installertools:installertools:2.1.2", "CREATE_PARENTS", "Create parents"},
        {"net.minecraftforge:installertools:1.4.1", "DOWNLOAD_MOJMAPS", "Downloading Mojang mappings"},
        {"net.neoforged.installertools:installertools:2.1.2", "PROCESS_MINECRAFT_JAR", "Process client (NeoForge)"},
        {"net.neoforged:AutoRenamingTool:2.0.3:all", std::nullopt, "Renaming client with mappings (NeoForge)"},
        {"net.minecraftforge:ForgeAutoRenamingTool:1.0.6:all", std::nullopt, "Renaming client with mappings (Forge)"},
        // Without a matching row: the coordinate.
        {"net.minecraftforge:installertools:1.4.1", std::nullopt, nullptr},
        {"net.minecraftforge:installertools:1.4.1", "SRG_TO_MCP", nullptr},
        {"net.minecraftforge:AutoRenamingTool:2.0.3", std::nullopt, nullptr},
        {"net.minecraftforge:Vignette:0.2.3", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gav) + " " + std::string(c.task.value_or("-")));
        // Dereferenced unchecked, so each row needs a coordinate that parses. A classifier such as
        // :all is part of it and is expected back in the output.
        const maven::Gav gav = *maven::Gav::parse(c.gav);
        // Without a task the record ends right after the coordinate, with no empty last column.
        const std::string task = c.task ? "\t" + std::string(*c.task) : "";
        Capture machine(Mode::Machine, 0), human(Mode::Human, 0), verbose(Mode::Human, 1);
        parse::StartArgs args;
        for (Capture* cap : {&machine, &human, &verbose}) {
            CliHandler handler(cap->out, args, "forge", "Forge");
            send(handler, forge::InstallerProcessor{gav, c.task});
        }
        const std::string shown = "\r[  OK  ] " + std::string(c.description ? c.description : c.gav) + "\n";
        EXPECT_EQ(machine.sink.bytes, "forge_installer_processor\t" + std::string(c.gav) + task + "\n");
        EXPECT_EQ(human.sink.bytes, shown);
        // Verbose adds a line with the raw coordinate and task, so a row without a description
        // shows its coordinate twice. An absent task reads "<no param>", as in
        // net.md-5:SpecialSource:1.11.0 (<no param>).
        EXPECT_EQ(verbose.sink.bytes, shown + "\r[ INFO ] " + c.gav + " (" +
                                          std::string(c.task.value_or("<no param>")) + ")\n");
    }
}

// Replays a whole install in order: Installing opens the nesting, Installed closes it, and what
// human output prints in between is indented. Machine output has no indentation. At verbosity 0
// human output leaves out the temporary directory, which machine output still reports.
TEST(ForgeEvents, TheRunIsNestedBetweenItsStartAndEnd) {
    const std::filesystem::path tmp = "/tmp/forge-27.1-61.0.10";
    const maven::Gav tools = *maven::Gav::parse("net.minecraftforge:installertools:1.4.1");
    const std::filesystem::path json = "versions/forge-27.1-61.0.10/forge-27.1-61.0.10.json";
    // Events of the lower layers are wrapped one layer at a time, base to moj to forge, so they
    // enter through the same on_event as the installer's own and follow the same nesting.
    const auto run = [&](CliHandler& h) {
        send(h, forge::from_moj(moj::from_base(base::LoadVersion{"forge-27.1-61.0.10", json})));
        send(h, forge::Installing{tmp, InstallReason::missing_version_metadata});
        send(h, forge::FetchInstaller{"27.1-61.0.10"});
        send(h, forge::FetchedInstaller{"27.1-61.0.10"});
        send(h, forge::GameInstalling{});
        send(h, forge::from_moj(moj::FetchVersion{"27.1"}));
        send(h, forge::from_moj(moj::FetchedVersion{"27.1"}));
        send(h, forge::InstallerLibrariesFetching{});
        send(h, forge::InstallerLibrariesFetched{});
        send(h, forge::InstallerProcessor{tools, "DOWNLOAD_MOJMAPS"});
        send(h, forge::Installed{});
        send(h, forge::from_moj(moj::from_base(base::LoadedVersion{"forge-27.1-61.0.10", json})));
    };
    // Nine spaces, the width of "[  OK  ]" and the space after it, so nested tags line up under
    // the parent's text.
    const std::string nest = "         ";
    // A nested step that opens with "[  ..  ]" has no line feed, and the "\r" of the finished step
    // draws over it: "Fetching installer" and "Fetched installer" share one row. Steps with no
    // separate end, such as the processor, are printed once as OK.
    const struct {
        Mode mode;
        std::uint8_t verbosity;
        std::string expected;
    } runs[] = {
        {Mode::Machine, 0,
         "load_version\tforge-27.1-61.0.10\n"
         "forge_installing\tmissing_version_metadata\nforge_install_dir\t/tmp/forge-27.1-61.0.10\n"
         "forge_fetch_installer\t27.1-61.0.10\nforge_fetched_installer\t27.1-61.0.10\nforge_game_installing\n"
         "fetch_version\t27.1\nfetched_version\t27.1\n"
         "forge_installer_libraries_fetching\nforge_installer_libraries_fetched\n"
         "forge_installer_processor\tnet.minecraftforge:installertools:1.4.1\tDOWNLOAD_MOJMAPS\n"
         "forge_installed\nloaded_version\tforge-27.1-61.0.10\n"},
        // The open "Loading version" line stays visible above the reason.
        {Mode::Human, 0,
         "\r[  ..  ] Loading version forge-27.1-61.0.10\n"
         "\r[  OK  ] The version metadata is absent, installing\n"
         "\r" + nest + "[  ..  ] Fetching installer 27.1-61.0.10"
         "\r" + nest + "[  OK  ] Fetched installer 27.1-61.0.10\n"
         "\r" + nest + "[  OK  ] Installing the game version required by the installer\n"
         "\r" + nest + "[  ..  ] Fetching version 27.1"
         "\r" + nest + "[  OK  ] Fetched version 27.1\n"
         "\r" + nest + "[  ..  ] Fetching installer libraries"
         "\r" + nest + "[  OK  ] Fetched installer libraries\n"
         "\r" + nest + "[  OK  ] Downloading Mojang mappings\n"
         "\r[  OK  ] Loader installed, retrying to start the game\n"
         "\r[  OK  ] Loaded version forge-27.1-61.0.10\n"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.mode == Mode::Machine ? "machine" : "human");
        Capture cap(r.mode, r.verbosity);
        parse::StartArgs args;
        const cmd::LoaderNames names = cmd::loader_names(forge::LoaderKind::Forge);
        CliHandler handler(cap.out, args, std::string(names.id), std::string(names.name));
        run(handler);
        EXPECT_EQ(cap.sink.bytes, r.expected);
        // The nesting must be fully undone, since a leftover level would shift whatever this
        // output prints next.
        EXPECT_EQ(cap.out.indent(), 0u);
    }
}

// Waiting for another process's installer run: one line that stays open while it waits,
// shown at every verbosity; the next step is drawn over it.
TEST(ForgeEvents, WaitingForAnotherInstallIsShownWithoutVerbose) {
    const std::filesystem::path lock = "/main/versions/.neoforge-21.1.77.lock";
    const struct {
        Mode mode;
        std::uint8_t verbosity;
        std::string expected;
    } cases[] = {
        {Mode::Machine, 0, "neoforge_installer_waiting\t" + lock.string() + "\n"},
        {Mode::Human, 0, "\r[  ..  ] Waiting for another process installing this loader version (" + lock.string() + ")"},
        {Mode::Human, 1, "\r[  ..  ] Waiting for another process installing this loader version (" + lock.string() + ")"},
    };
    for (const auto& c : cases) {
        Capture cap(c.mode, c.verbosity);
        parse::StartArgs args;
        CliHandler handler(cap.out, args, "neoforge", "NeoForge");
        // Nothing is sent afterwards, so the human bytes end without a line feed. The machine
        // record ends with one and is a complete line even while the wait lasts.
        send(handler, forge::InstallerWaiting{lock});
        EXPECT_EQ(cap.sink.bytes, c.expected);
    }
}

// A base event wrapped twice must still reach the exclusion filter, and the filter must act on the
// caller's own list: after the event, libs itself has shrunk from two entries to one.
TEST(ForgeEvents, LowerLayersKeepTheirFilters) {
    Capture cap(Mode::Machine, 0);
    parse::StartArgs args;
    // The * covers the version, so the pattern matches 27.1-61.0.10 without naming it; asm differs
    // in group and artifact and stays.
    args.exclude_lib = {*parse::parse_exclude_lib("net.minecraftforge:forge:*")};
    CliHandler handler(cap.out, args, "forge", "Forge");
    base::LoadedLibrary kept, dropped;
    kept.gav = *maven::Gav::parse("org.ow2.asm:asm:9.8");
    dropped.gav = *maven::Gav::parse("net.minecraftforge:forge:27.1-61.0.10");
    std::vector<base::LoadedLibrary> libs = {kept, dropped};
    send(handler, forge::from_moj(moj::from_base(base::FilterLibraries{libs})));
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_EQ(libs[0].gav.text(), "org.ow2.asm:asm:9.8");
    // Only the dropped library is reported: its coordinate first, then the pattern that excluded
    // it.
    EXPECT_EQ(cap.sink.bytes,
              "exclude_library\tnet.minecraftforge:forge:27.1-61.0.10\tnet.minecraftforge:forge:*\n");
}

}  // namespace
}  // namespace qls::start

// Every reporter ends the open progress line before its first error line, so that the error
// never inherits the progress suffix of the download before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "cmd/log_base_error.hpp"
#include "cmd/log_error.hpp"
#include "cmd/log_fabric_error.hpp"
#include "cmd/log_forge_error.hpp"
#include "cmd/log_msa_error.hpp"

namespace qls::cmd {
namespace {

using output::LogLevel;
using output::Mode;
using testing::CliCapture;

// `report` calls one reporter with an error already filled in. `first_line` leaves out the cursor
// code and the line breaks, which the test adds itself.
struct Case {
    const char* name;
    std::function<void(Cli&)> report;
    std::string first_line;  // the error line as drawn
};

TEST(ErrorClosesLine, EveryReporterStartsOnAFreshTerminalLine) {
    // Just the first line of each report is compared, so hints that follow it are not pinned here.
    // Where one reporter serves several loaders, the loader kind passed in decides the name in the
    // text, as with Fabric and Quilt.
    const std::vector<Case> cases = {
        {"boxed error", [](Cli& c) { log_error(c, AnyError::zip("corrupt"), false, false); }, "[ ERRO ] ZIP error: corrupt"},
        {"generic error", [](Cli& c) { log_generic_error(c, "odd"); }, "[ ERRO ] Unknown error: odd"},
        {"base", [](Cli& c) { log_base_error(c, base::Error{base::VersionNotFound{"1.21"}}); },
         "[ ERRO ] Version 1.21 not found"},
        {"base internal", [](Cli& c) { log_base_error(c, base::Error{base::Internal{AnyError::other("x"), "o"}}); },
         "[ ERRO ] The following error(s) originates from:"},
        {"Mojang", [](Cli& c) { log_base_error(c, moj::Error{moj::LwjglFixNotFound{"3.0"}}); },
         "[ ERRO ] Failed to fix LWJGL to version '3.0' as requested with --fix-lwjgl argument"},
        {"Fabric family",
         [](Cli& c) {
             log_fabric_error(c, fabric::LoaderVersionNotFound{"27.1", "9.9.9"}, fabric::LoaderKind::Fabric);
         },
         "[ ERRO ] Fabric loader has no version 9.9.9 for game version 27.1"},
        {"Fabric family latest",
         [](Cli& c) { log_fabric_error(c, fabric::LatestVersionNotFound{"1.0", true}, fabric::LoaderKind::Quilt); },
         "[ ERRO ] Failed to find Quilt latest stable loader version for 1.0"},
        {"Forge family",
         [](Cli& c) { log_forge_error(c, forge::InstallerProfileNotFound{}, forge::LoaderKind::Forge); },
         "[ ERRO ] Forge installer has no installer profile"},
        {"Forge family latest",
         [](Cli& c) { log_forge_error(c, forge::LatestVersionNotFound{"1.20", false}, forge::LoaderKind::NeoForge); },
         "[ ERRO ] Failed to find NeoForge latest unstable loader version for 1.20"},
        {"account", [](Cli& c) { log_msa_auth_error(c, msa::AuthError{msa::AuthError::Declined{}}); },
         "[ ERRO ] Authorization request has been declined"},
        {"account database",
         [](Cli& c) { log_msa_database_error(c, msa::DatabaseError{msa::DatabaseError::Corrupted{}}); },
         "[ ERRO ] The authentication database is corrupted and cannot be recovered automatically"},
    };
    // The text comes in two steps. Finishing the pending line saves the cursor and draws "[  ..  ]
    // Downloading"; setting the suffix restores the cursor, clears to the end of the line and
    // draws it again with " -- " and the suffix. No newline follows, so the line is still open
    // when the error arrives.
    const std::string progress = "\x1b[s[  ..  ] Downloading\x1b[u\x1b[K[  ..  ] Downloading -- 1.8 MB/s 6 kB (1)";
    for (const Case& c : cases) {
        // The third argument turns the terminal on, which the redrawing with cursor codes needs. A
        // new capture for each case keeps an open line or suffix from reaching the next one.
        CliCapture cap(Mode::Human, 0, true);
        cap.cli.out.log("download_resources").line(LogLevel::Pending, "Downloading").finish();
        cap.cli.out.set_suffix("1.8 MB/s 6 kB (1)");
        c.report(cap.cli);
        // The progress line stays as drawn; the error line is a new one, saved and drawn bare.
        EXPECT_TRUE(cap.bytes().starts_with(progress + "\n\x1b[s" + c.first_line + "\n")) << c.name << "\n"
                                                                                          << cap.bytes();
        // The search starts behind the progress text, which contains " -- " itself. The needle has
        // a space on both sides, so "--fix-lwjgl" in one of the messages does not match.
        EXPECT_EQ(cap.bytes().find(" -- ", progress.size()), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace qls::cmd

/*
 * Pins the bytes written when a Fabric-like loader can't be resolved, in machine and human form.
 * Each table row pairs a failure with a loader kind, and the loop logs it into a new capture per
 * mode and compares the whole output. The loader kind decides the middle of the record tag and the
 * name in the human text. Failures that come from the Mojang layer keep that layer's tags and
 * wording, so the kind leaves no trace in them.
 */
#include "cmd/log_fabric_error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace qls::cmd {
namespace {

using fabric::LoaderKind;
using output::Mode;
using testing::CliCapture;

// The kind is kept apart from the error because the error values don't carry it: log_fabric_error
// receives both. The factory is called once per mode, and its lambdas may return a single failure
// type, which std::function converts to fabric::Error.
struct Case {
    const char* name;
    LoaderKind kind;
    std::function<fabric::Error()> error;
    std::string machine;
    std::string human;
};

TEST(LogFabricError, WritesEachFailureInBothModes) {
    // The first four rows cover both halves of LatestVersionNotFound. With a game version present
    // the search was for a loader version, and with nullopt it was for a game version, in which
    // case the record simply ends after the channel. The flag picks "stable" or "unstable" and
    // also the explanation line. LegacyFabric shows that the tag uses the name in lower case
    // without a separator: error_legacyfabric_latest_version_not_found.
    const std::vector<Case> cases = {
        {"no stable loader version for a game version", LoaderKind::Fabric,
         [] { return fabric::LatestVersionNotFound{"1.6.9", true}; },
         "error_fabric_latest_version_not_found\tstable\t1.6.9\n",
         "\r[ ERRO ] Failed to find Fabric latest stable loader version for 1.6.9\n"
         "\r         The loader might not yet support any stable version for this game version\n"},
        {"no loader version at all for a game version", LoaderKind::Quilt,
         [] { return fabric::LatestVersionNotFound{"27.0 Pre-Release 1", false}; },
         "error_quilt_latest_version_not_found\tunstable\t27.0 Pre-Release 1\n",
         "\r[ ERRO ] Failed to find Quilt latest unstable loader version for 27.0 Pre-Release 1\n"
         "\r         The loader have zero version supported for this game version, likely an issue on their side\n"},
        {"no stable game version", LoaderKind::LegacyFabric,
         [] { return fabric::LatestVersionNotFound{std::nullopt, true}; },
         "error_legacyfabric_latest_version_not_found\tstable\n",
         "\r[ ERRO ] Failed to find LegacyFabric latest stable game version\n"
         "\r         The loader might not yet support any stable game version\n"},
        {"no game version at all", LoaderKind::Babric,
         [] { return fabric::LatestVersionNotFound{std::nullopt, false}; },
         "error_babric_latest_version_not_found\tunstable\n",
         "\r[ ERRO ] Failed to find Babric latest unstable game version\n"
         "\r         The loader have zero game version supported, likely an issue on their side\n"},
        {"unknown game version", LoaderKind::Fabric, [] { return fabric::GameVersionNotFound{"9.9"}; },
         "error_fabric_game_version_not_found\t9.9\n", "\r[ ERRO ] Fabric loader does not support 9.9 game version\n"},
        {"unknown loader version: game first in the record, loader first in the text", LoaderKind::Quilt,
         [] { return fabric::LoaderVersionNotFound{"1.21.4", "0.1.0"}; },
         "error_quilt_loader_version_not_found\t1.21.4\t0.1.0\n",
         "\r[ ERRO ] Quilt loader has no version 0.1.0 for game version 1.21.4\n"},
        {"a failed version list is the Mojang layer's internal error", LoaderKind::Babric,
         [] {
             // The second argument says what was being done. It becomes the error_base record and
             // the first continuation line, so the HTTP error has to follow it as a continuation
             // and not as a tagged line of its own.
             return fabric::Error::internal(
                 AnyError::http("HTTP status client error (404 Not Found)", 404, "https://meta/v2/versions/game"),
                 "request all game versions");
         },
         "error_base\trequest all game versions\nerror_http\tstatus:404\turl:https://meta/v2/versions/game\n",
         "\r[ ERRO ] The following error(s) originates from:\n"
         "\r         request all game versions\n"
         "\r         HTTP error: HTTP status client error (404 Not Found)\n"},
        {"any other Mojang failure", LoaderKind::LegacyFabric,
         [] { return base::Error{base::VersionNotFound{"1.8.9"}}; }, "error_version_not_found\t1.8.9\n",
         "\r[ ERRO ] Version 1.8.9 not found\n"},
    };
    // A new capture per mode keeps the bytes of one run out of the next comparison. The streamed
    // name and mode identify the failing row, since all rows share one EXPECT_EQ.
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            CliCapture cap(mode);
            log_fabric_error(cap.cli, c.error(), c.kind);
            EXPECT_EQ(cap.bytes(), mode == Mode::Machine ? c.machine : c.human)
                << c.name << (mode == Mode::Machine ? " (machine)" : " (human)");
        }
    }
}

}  // namespace
}  // namespace qls::cmd

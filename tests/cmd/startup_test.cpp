/*
 * Exercises what happens before a command runs: settling the context from the parsed options, and
 * warning about files left by older launcher versions. The settling tests pass in a fake platform
 * default and an in-memory output, then check the resulting fields, or the error written when no
 * main directory can be found. The legacy tests build real files in a scratch directory and
 * compare the warning in both modes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "cmd/startup.hpp"
#include "parse/definition.hpp"
#include "platform/scratch.hpp"

namespace qls::cmd {
namespace {

namespace fs = std::filesystem;
using output::Mode;
using testing::CliCapture;

// Shared by the two fake defaults below, so a test can tell whether settle_cli asked for the
// platform's directory at all. It keeps counting across calls and has to be set to zero before
// each one that is checked.
int g_default_calls = 0;
std::optional<fs::path> home_default() {
    ++g_default_calls;
    return fs::path("/home/u/.minecraft");
}
// Plays a platform without a default directory. It counts its calls as well, so a row that gives a
// main directory can show that it was never asked.
std::optional<fs::path> no_default() {
    ++g_default_calls;
    return std::nullopt;
}

// The sink and the input belong to the caller, which reads sink.bytes afterwards to see what was
// written.
output::Output memory_output(Mode mode, output::testing::StringSink& sink, output::testing::StringInput& input) {
    return output::Output(mode, 0, false, false, sink, input);
}

TEST(SettleCli, TakesOptionsElseDefaults) {
    struct Case {
        const char* name;
        std::optional<fs::path> main_dir;
        std::optional<fs::path> db;
        std::optional<std::string> app_id;
        MainDirDefault platform_default;
        std::string want_main_dir;
        std::string want_db;
        std::string want_app_id;
        int want_default_calls;
    };
    const std::string built_in(built_in_msa_azure_app_id());
    // The first row derives the database path by adding quillstone_msa.json to the main directory.
    // In the last row the given db.json is taken as it is and not joined to /m. The middle row
    // pairs a given directory with a default that has none, so it succeeds only if the option is
    // enough by itself.
    const std::vector<Case> cases = {
        {"the platform default and derived paths", std::nullopt, std::nullopt, std::nullopt, home_default,
         "/home/u/.minecraft", "/home/u/.minecraft/quillstone_msa.json", built_in, 1},
        {"a relative main directory stays relative and the default is not asked", fs::path("games/mc"), std::nullopt,
         std::nullopt, no_default, "games/mc", "games/mc/quillstone_msa.json", built_in, 0},
        {"given database and application id win", fs::path("/m"), fs::path("db.json"),
         "00000000-0000-0000-0000-000000000001", home_default, "/m", "db.json",
         "00000000-0000-0000-0000-000000000001", 0},
    };
    for (const Case& c : cases) {
        parse::CliArgs args;
        args.main_dir = c.main_dir;
        args.msa_db_file = c.db;
        args.msa_azure_app_id = c.app_id;
        output::testing::StringSink sink;
        output::testing::StringInput input("");
        g_default_calls = 0;
        std::optional<Cli> cli = settle_cli(args, memory_output(Mode::Machine, sink, input), c.platform_default);
        // Must be an ASSERT: the checks below dereference the optional. A failure here ends the
        // whole test, so later rows don't run.
        ASSERT_TRUE(cli.has_value()) << c.name;
        EXPECT_EQ(cli->main_dir.string(), c.want_main_dir) << c.name;
        EXPECT_EQ(cli->msa_db_file.string(), c.want_db) << c.name;
        EXPECT_EQ(cli->msa_azure_app_id, c.want_app_id) << c.name;
        EXPECT_EQ(g_default_calls, c.want_default_calls) << c.name;
        // Settling must be silent when it succeeds.
        EXPECT_EQ(sink.bytes, "") << c.name;
    }
}

// The help of --msa-azure-app-id and the id that start-up falls back to come from one setting.
TEST(SettleCli, AppIdHelpMatchesTheBuiltInId) {
    const parse::Command root = parse::cli_command();
    // Looks the option up by its id through a projection. The assertion on the end iterator has to
    // come before the dereference.
    const auto arg = std::ranges::find(root.args, std::string("msa_azure_app_id"), &parse::Arg::id);
    ASSERT_NE(arg, root.args.end());
    EXPECT_EQ(arg->long_help, parse::msa_azure_app_id_long_help(built_in_msa_azure_app_id()));
}

TEST(SettleCli, ReportsAMissingMainDirectoryInBothModes) {
    parse::CliArgs args;
    args.msa_db_file = fs::path("accounts.json");  // no help without a main directory
    for (Mode mode : {Mode::Machine, Mode::Human}) {
        output::testing::StringSink sink;
        output::testing::StringInput input("");
        EXPECT_FALSE(settle_cli(args, memory_output(mode, sink, input), no_default).has_value());
        EXPECT_EQ(sink.bytes, mode == Mode::Machine
                                  ? "error_missing_main_dir\n"
                                  : "\r[ ERRO ] There is no default main directory for your platform, please "
                                    "specify it using --main-dir\n"
                                    "\r         This directory is used to define derived directories for the "
                                    "various commands\n");
    }
}

TEST(LegacyFiles, WarnsAboutWhatIsPresentInTableOrder) {
    // The auth directory and the dangling link use the same file name, so a row may set only one
    // of them: creating the link over an existing entry would throw.
    struct Case {
        const char* name;
        bool auth_dir;        // quillstone_auth.json as a directory
        bool manifest_file;   // quillstone_version_manifest.json as a file
        bool dangling_link;   // quillstone_auth.json as a link to nothing
        std::string machine;  // with "D" for the main directory
        std::string human;
    };
    const std::string warn =
        "\r[ WARN ] The following files were used in older versions of the launcher and you can safely delete them:\n";
    const std::vector<Case> cases = {
        {"nothing present, nothing written", false, false, false, "", ""},
        {"a dangling link counts as absent", false, false, true, "", ""},
        {"one file", false, true, false, "warn_legacy_file\tD/quillstone_version_manifest.json\n",
         warn + "\r         D/quillstone_version_manifest.json\n"},
        {"a directory counts; both in one entry, the auth file first", true, true, false,
         "warn_legacy_file\tD/quillstone_auth.json\tD/quillstone_version_manifest.json\n",
         warn + "\r         D/quillstone_auth.json\n\r         D/quillstone_version_manifest.json\n"},
    };
    // One scratch directory serves both modes of a row. The second run therefore also needs the
    // files to have survived the first.
    for (const Case& c : cases) {
        platform::test::ScratchDir dir;
        if (c.auth_dir) fs::create_directory(dir / "quillstone_auth.json");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the check runs.
        if (c.manifest_file) std::ofstream(dir / "quillstone_version_manifest.json") << "{}";
        if (c.dangling_link) fs::create_symlink(dir / "gone", dir / "quillstone_auth.json");
        // Replaces the D of each "D/" with the scratch path, whose name isn't known in advance.
        // The search resumes after the inserted text, so a "D/" inside the path itself isn't
        // expanded again. With /tmp/x, "D/a" becomes "/tmp/x/a" and the search goes on at index 6,
        // the slash before a.
        auto expand = [&](std::string s) {
            for (std::size_t at = s.find("D/"); at != std::string::npos; at = s.find("D/", at))
                s.replace(at, 1, dir.path().string()), at += dir.path().string().size();
            return s;
        };
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            CliCapture cap(mode);
            cap.cli.main_dir = dir.path();
            warn_legacy_files(cap.cli);
            EXPECT_EQ(cap.bytes(), expand(mode == Mode::Machine ? c.machine : c.human)) << c.name;
        }
        // fs::exists follows links, so the dangling link reads as absent, which agrees with
        // auth_dir being false in that row.
        EXPECT_TRUE(fs::exists(dir / "quillstone_auth.json") == c.auth_dir) << "nothing is deleted: " << c.name;
    }
}

}  // namespace
}  // namespace qls::cmd

// What a loader version gives the install (game version, coordinate, installer style), and
// which generated file the completeness check finds missing.
#include "forge/installer.hpp"
#include "forge/target.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forge_support.hpp"

namespace qls::forge {
namespace {

// The style follows the loader's own numbers, and the rows sit on both sides of each change. On
// Forge 1.12.2, build 2847 is legacy and 2851 is not. Forge 25.0.8 has no file check while
// 25.0.219 looks for the extra jar by game version; 32.0.19 still does so and 32.0.20 looks by MCP
// version. NeoForge 21.10.36-beta is checked by MCP version, and 21.10.37 for the patched client.
TEST(ForgeInstallTarget, LoaderVersionsGiveTheirStyle) {
    struct Case {
        LoaderKind kind;
        std::string version;
        std::string id;
        std::string game;
        std::string gav;
        bool legacy;
        bool check_outputs;
        FileCheck check;
    };
    const auto F = LoaderKind::Forge;
    const auto N = LoaderKind::NeoForge;
    // The NeoForge rows for 1.20.1, both 47.1.82 and the prefixed 1.20.1-47.1.99, use the artifact
    // net.neoforged:forge; the other NeoForge rows use net.neoforged:neoforge. The Forge
    // coordinate keeps the version text as given, so the underscore of 1.7.10_pre4 stays there
    // although the game version has a dash.
    for (const Case& c : {
             Case{F, "1.20.1-47.1.3", "forge-1.20.1-47.1.3", "1.20.1", "net.minecraftforge:forge:1.20.1-47.1.3", false,
                  true, FileCheck::ExtraByMcp},
             Case{F, "1.12.2-14.23.5.2847", "forge-1.12.2-14.23.5.2847", "1.12.2",
                  "net.minecraftforge:forge:1.12.2-14.23.5.2847", true, false, FileCheck::None},
             Case{F, "1.12.2-14.23.5.2851", "forge-1.12.2-14.23.5.2851", "1.12.2",
                  "net.minecraftforge:forge:1.12.2-14.23.5.2851", false, false, FileCheck::None},
             Case{F, "1.13.2-25.0.219", "forge-1.13.2-25.0.219", "1.13.2", "net.minecraftforge:forge:1.13.2-25.0.219",
                  false, false, FileCheck::ExtraByGame},
             Case{F, "1.13.2-25.0.8", "forge-1.13.2-25.0.8", "1.13.2", "net.minecraftforge:forge:1.13.2-25.0.8", false,
                  false, FileCheck::None},
             Case{F, "1.14.4-28.1.16", "forge-1.14.4-28.1.16", "1.14.4", "net.minecraftforge:forge:1.14.4-28.1.16",
                  false, true, FileCheck::ExtraByGame},
             Case{F, "1.16.1-32.0.19", "forge-1.16.1-32.0.19", "1.16.1", "net.minecraftforge:forge:1.16.1-32.0.19",
                  false, true, FileCheck::ExtraByGame},
             Case{F, "1.16.1-32.0.20", "forge-1.16.1-32.0.20", "1.16.1", "net.minecraftforge:forge:1.16.1-32.0.20",
                  false, true, FileCheck::ExtraByMcp},
             Case{F, "1.7.10-10.13.4.1614-1.7.10", "forge-1.7.10-10.13.4.1614-1.7.10", "1.7.10",
                  "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10", true, false, FileCheck::None},
             Case{F, "1.7.10_pre4-10.12.2.1149-prerelease", "forge-1.7.10_pre4-10.12.2.1149-prerelease",
                  "1.7.10-pre4", "net.minecraftforge:forge:1.7.10_pre4-10.12.2.1149-prerelease", true, false,
                  FileCheck::None},
             // Unreadable loader numbers: the plainest style.
             Case{F, "1.20.1-x", "forge-1.20.1-x", "1.20.1", "net.minecraftforge:forge:1.20.1-x", false, false,
                  FileCheck::None},
             Case{N, "47.1.82", "neoforge-47.1.82", "1.20.1", "net.neoforged:forge:47.1.82", false, true,
                  FileCheck::ExtraByMcp},
             Case{N, "1.20.1-47.1.99", "neoforge-1.20.1-47.1.99", "1.20.1", "net.neoforged:forge:1.20.1-47.1.99", false,
                  true, FileCheck::ExtraByMcp},
             Case{N, "21.1.77", "neoforge-21.1.77", "1.21.1", "net.neoforged:neoforge:21.1.77", false, true,
                  FileCheck::ExtraByMcp},
             Case{N, "21.0.167", "neoforge-21.0.167", "1.21", "net.neoforged:neoforge:21.0.167", false, true,
                  FileCheck::ExtraByMcp},
             Case{N, "21.10.37", "neoforge-21.10.37", "1.21.10", "net.neoforged:neoforge:21.10.37", false, true,
                  FileCheck::PatchedClient},
             Case{N, "21.10.36-beta", "neoforge-21.10.36-beta", "1.21.10", "net.neoforged:neoforge:21.10.36-beta",
                  false, true, FileCheck::ExtraByMcp},
             Case{N, "26.1.0.5-beta", "neoforge-26.1.0.5-beta", "26.1", "net.neoforged:neoforge:26.1.0.5-beta", false,
                  true, FileCheck::PatchedClient},
             Case{N, "26.1.2", "neoforge-26.1.2", "26.1.2", "net.neoforged:neoforge:26.1.2", false, true,
                  FileCheck::PatchedClient},
         }) {
        auto t = install_target(c.kind, c.version);
        ASSERT_TRUE(t) << c.version;
        // The id is the prefix, a dash and the version text unchanged, so for Forge it also
        // contains the game version.
        EXPECT_EQ(version_id(*t), c.id);
        EXPECT_EQ(t->game_version, c.game) << c.version;
        EXPECT_EQ(t->gav.text(), c.gav);
        EXPECT_EQ(t->legacy, c.legacy) << c.version;
        EXPECT_EQ(t->check_outputs, c.check_outputs) << c.version;
        EXPECT_EQ(t->file_check, c.check) << c.version;
        // The prefix goes by the loader kind and not by the artifact: 47.1.82 has the artifact
        // "forge" but the prefix "neoforge".
        EXPECT_EQ(t->prefix, c.kind == F ? "forge" : "neoforge");
    }
}

// Some of these lack a readable game version (14.23.5, 21), others have a space in the version.
// The 25w14craftmine loader has no installer either, although the repository can name its game
// version. An unreadable loader number alone is no reason to refuse: 1.20.1-x still gives a target
// in the test above.
TEST(ForgeInstallTarget, UnreadableVersionsHaveNoInstaller) {
    // The element type is spelled out because a range-for can't deduce it from nested braces.
    for (const auto& [kind, version] : std::vector<std::pair<LoaderKind, std::string>>{
             {LoaderKind::Forge, "14.23.5"},
             {LoaderKind::Forge, "1.20.1-47 1"},
             {LoaderKind::Forge, ".-1.0"},
             {LoaderKind::NeoForge, "0.25w14craftmine.3-beta"},
             {LoaderKind::NeoForge, "21"},
             {LoaderKind::NeoForge, "1.20.1-a b"},
         }) {
        auto t = install_target(kind, version);
        ASSERT_FALSE(t) << version;
        const auto* missing = t.error().get_if<InstallerNotFound>();
        ASSERT_TRUE(missing) << version;
        // The error carries the version exactly as the caller gave it.
        EXPECT_EQ(missing->version, version);
    }
}

// The Forge files are looked for in a fixed order: client jar, universal jar, srg jar, extra jar.
// Each case adds one more file and expects the reason to move on to the next. No reason means that
// nothing which is checked for this target is missing.
TEST(ForgeCompleteness, FirstMissingGeneratedFile) {
    test::Scratch scratch;
    const auto lib = scratch / "libraries";
    // A stem without its ending; the cases add -client.jar or -universal.jar to it.
    const std::string forge = "net/minecraftforge/forge/1.20.1-47.1.3/forge-1.20.1-47.1.3";
    // The directory and file name join the game version with the MCP version, here 1.20.1 and M2.
    const std::string srg = "net/minecraft/client/1.20.1-M2/client-1.20.1-M2-srg.jar";
    const std::string extra = "net/minecraft/client/1.20.1-M2/client-1.20.1-M2-extra.jar";
    // Found by game version alone, with no MCP part. The "-extra-stable" name is accepted as the
    // extra jar for targets checked that way.
    const std::string game_extra = "net/minecraft/client/1.20.1/client-1.20.1-extra-stable.jar";
    const std::string patched = "net/neoforged/minecraft-client-patched/21.10.37/minecraft-client-patched-21.10.37.jar";
    const std::string neo = "net/neoforged/neoforge/21.10.37/neoforge-21.10.37";
    struct Case {
        std::string name;
        LoaderKind kind;
        std::string version;
        std::vector<std::string> files;
        std::vector<std::string> game_args;
        std::optional<InstallReason> reason;
    };
    // Two flags can give the MCP version, and the later one that has a value wins: M2 replaces M1.
    // The last flag has nothing after it and must neither clear M2 nor read past the end. The srg
    // and extra jars above exist only under M2, so the complete case fails if M1 is used.
    const std::vector<std::string> mcp = {"--fml.mcpVersion", "M1", "--fml.neoFormVersion", "M2", "--fml.mcpVersion"};
    // With no MCP version in the arguments, the srg and extra jars can't be named, and the check
    // ends without a reason once the client and universal jars are there. Loader 28.1.16 is
    // checked by game version even when paired with 1.20.1: the stable-named jar satisfies it,
    // while the extra jar named by MCP version does not.
    for (const Case& c : std::vector<Case>{
             {"nothing checked", LoaderKind::Forge, "1.12.2-14.23.5.2860", {}, {}, std::nullopt},
             {"no client", LoaderKind::Forge, "1.20.1-47.1.3", {}, mcp, InstallReason::missing_patched_client},
             {"no universal", LoaderKind::Forge, "1.20.1-47.1.3", {forge + "-client.jar"}, mcp,
              InstallReason::missing_universal_client},
             {"no MCP version", LoaderKind::Forge, "1.20.1-47.1.3", {forge + "-client.jar", forge + "-universal.jar"},
              {"--fml.mcpVersion"}, std::nullopt},
             {"the last MCP value counts", LoaderKind::Forge, "1.20.1-47.1.3",
              {forge + "-client.jar", forge + "-universal.jar"}, mcp, InstallReason::missing_client_srg},
             {"no extra", LoaderKind::Forge, "1.20.1-47.1.3", {forge + "-client.jar", forge + "-universal.jar", srg},
              mcp, InstallReason::missing_client_extra},
             {"complete by MCP", LoaderKind::Forge, "1.20.1-47.1.3",
              {forge + "-client.jar", forge + "-universal.jar", srg, extra}, mcp, std::nullopt},
             {"extra by game version, stable name", LoaderKind::Forge, "1.20.1-28.1.16",
              {"net/minecraftforge/forge/1.20.1-28.1.16/forge-1.20.1-28.1.16-client.jar",
               "net/minecraftforge/forge/1.20.1-28.1.16/forge-1.20.1-28.1.16-universal.jar", srg, game_extra},
              mcp, std::nullopt},
             {"extra by game version missing", LoaderKind::Forge, "1.20.1-28.1.16",
              {"net/minecraftforge/forge/1.20.1-28.1.16/forge-1.20.1-28.1.16-client.jar",
               "net/minecraftforge/forge/1.20.1-28.1.16/forge-1.20.1-28.1.16-universal.jar", srg, extra},
              mcp, InstallReason::missing_client_extra},
             {"patched client missing", LoaderKind::NeoForge, "21.10.37", {neo + "-universal.jar"}, mcp,
              InstallReason::missing_patched_client},
             {"patched client present", LoaderKind::NeoForge, "21.10.37", {neo + "-universal.jar", patched}, {},
              std::nullopt},
         }) {
        // Files left from the case before would hide a missing one. In the first round the
        // directory does not exist yet, which remove_all accepts.
        std::filesystem::remove_all(lib);
        // The files are empty because only their presence matters to the check.
        for (const auto& f : c.files) test::write_file(lib / f, "");
        auto target = install_target(c.kind, c.version);
        ASSERT_TRUE(target);
        base::Game game;
        game.game_args = c.game_args;
        EXPECT_EQ(missing_generated_file(*target, lib, game), c.reason) << c.name;
    }
}

}  // namespace
}  // namespace qls::forge

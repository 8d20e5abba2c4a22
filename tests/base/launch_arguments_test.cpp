// Argument templates gathered over a hierarchy with rules and features, and the launch
// description built from them.
#include "base/launch_arguments.hpp"

#include <gtest/gtest.h>

#include "base/version_metadata.hpp"
#include "file_steps_support.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;
using test::origin_of;
using test::ScratchDir;
using test::write_file;
using Texts = std::vector<std::string>;

// Parses one version document for use in a hierarchy. A parse failure is recorded without stopping
// the test, because the fatal gtest checks cannot be used in a function that returns a value; the
// caller then gets a default HierarchyVersion.
HierarchyVersion version(const std::string& json) {
    auto metadata = deserialize_version_metadata_slice(json);
    if (!metadata) ADD_FAILURE() << json;
    HierarchyVersion v;
    if (metadata) {
        // The id is taken before the next line moves the metadata away.
        v.id = metadata->id;
        v.metadata = std::move(*metadata);
    }
    return v;
}

// Hierarchies are listed child first. Modern lists add up in that order, but a legacy version
// throws away what was gathered before it, even from a modern child. Between two legacy versions
// the child's text is the one that stays.
TEST(GatherArguments, ModernListsAppendChildFirstAndLegacyTextReplacesWhatCameBefore) {
    const auto modern_child = version(R"({"id":"c","arguments":{"jvm":["-Dc"],"game":["--c"]}})");
    const auto modern_parent = version(R"({"id":"p","arguments":{"jvm":["-Dp"],"game":["--p"]}})");
    // The leading blanks, the tab and the double blank check that the text is split at runs of
    // white space and yields no empty arguments.
    const auto legacy_parent = version(R"({"id":"p","minecraftArguments":"  --user ${auth_player_name}\t--v  x "})");
    const auto legacy_child = version(R"({"id":"c","minecraftArguments":"--only child"})");
    const auto neither = version(R"({"id":"n"})");
    struct Case {
        const char* name;
        std::vector<HierarchyVersion> hierarchy;
        Texts jvm, game;
    };
    // Legacy documents carry no JVM arguments of their own, so this fixed list is expected
    // whenever a legacy text is used.
    const Texts legacy_jvm = {"-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
                              "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"};
    const Case cases[] = {
        {"both modern", {modern_child, modern_parent}, {"-Dc", "-Dp"}, {"--c", "--p"}},
        {"legacy parent discards the child", {modern_child, legacy_parent}, legacy_jvm,
         {"--user", "${auth_player_name}", "--v", "x"}},
        {"the legacy child's text alone", {legacy_child, legacy_parent}, legacy_jvm, {"--only", "child"}},
        {"a version with neither adds nothing", {neither, modern_parent}, {"-Dp"}, {"--p"}},
        {"nothing at all", {neither}, {}, {}},
    };
    for (const Case& c : cases) {
        const ArgumentTemplates got = gather_arguments(c.hierarchy, {});
        EXPECT_EQ(got.jvm, c.jvm) << c.name;
        EXPECT_EQ(got.game, c.game) << c.name;
    }
}

// An entry without rules is taken, but one with an empty rules list is not, so the two must not be
// treated alike. The linux entry is expected and the windows one is not, which ties these results
// to running on Linux.
TEST(PushArguments, ConditionalEntriesFollowTheirRulesAndFeatures) {
    const auto v = version(R"({"id":"v","arguments":{"game":[
        "plain",
        {"value":"no-rules"},
        {"rules":[],"value":"empty-rules"},
        {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"},
        {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","${w}"]},
        {"rules":[{"action":"allow","os":{"name":"linux"}}],"value":["here"]},
        {"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"elsewhere"},
        {"rules":[{"action":"allow"}],"value":[]}
    ]}})");
    // Without features both feature entries drop out. The last entry is allowed by its rule, yet
    // its empty value list adds nothing.
    Texts none;
    push_arguments(v.metadata.arguments->game, none, {});
    EXPECT_EQ(none, (Texts{"plain", "no-rules", "here"}));
    // Turning on one feature brings in both strings of its entry at that entry's place in the
    // order, and leaves the demo entry out. The placeholder ${w} passes through, since replacement
    // happens later in build_game.
    Texts with;
    push_arguments(v.metadata.arguments->game, with, FeatureSet{"has_custom_resolution"});
    EXPECT_EQ(with, (Texts{"plain", "no-rules", "--width", "${w}", "here"}));
}

// A version without a type is passed over and the search goes on to its parent; a type set by the
// child hides the parent's.
TEST(HierarchyVersionType, TheFirstTypeChildFirst) {
    EXPECT_EQ(hierarchy_version_type(std::vector{version(R"({"id":"c"})"), version(R"({"id":"p","type":"old_beta"})")}),
              "old_beta");
    EXPECT_EQ(hierarchy_version_type(std::vector{version(R"({"id":"c","type":"snapshot"})"),
                                                 version(R"({"id":"p","type":"release"})")}),
              "snapshot");
    EXPECT_EQ(hierarchy_version_type(std::vector{version(R"({"id":"c"})")}), std::nullopt);
}

// Follows one modern version through build_game: files and folders first, then the inputs, then
// each placeholder compared with the value it must get.
TEST(BuildGame, ReplacesKnownPlaceholdersOnceAndAppendsTheLoggingArgument) {
    ScratchDir s;
    Installer installer("v");
    installer.set_main_dir(s / "main");  // no directory of it exists yet
    const fs::path java = write_file(s / "java/bin/java", "");
    // The natives folder has to exist before the checks below, because fs::canonical throws on a
    // missing path.
    const fs::path natives = s / "main/bin/v-x";
    fs::create_directories(natives);
    const fs::path config = write_file(s / "main/assets/log_configs/c.xml", "<x/>");
    const auto hierarchy = std::vector{version(R"({"id":"v","type":"release","arguments":{
        "jvm":["-cp","${classpath}","${unknown}","${","x${}y","${natives_directory}${classpath_separator}"],
        "game":["${auth_player_name}","${version_name}","${version_type}","${game_assets}","${assets_index_name}",
                "${game_directory}","${library_directory}","${assets_root}","${launcher_name}/${launcher_version}"]}})")};
    // The first file name itself contains ${classpath}. Once it is part of the class path, a
    // second round of replacement would expand it again and break the expected text.
    const std::vector<fs::path> class_files = {write_file(s / "a${classpath}.jar", ""), write_file(s / "b.jar", "")};
    // ${path} stands twice in the logging argument, and both places must receive the file's
    // canonical path.
    const std::optional<LoggingConfig> logging = LoggingConfig{"-Dlog=${path},${path}", config};
    const std::optional<fs::path> no_virtual;
    const FeatureSet features;

    // LaunchInputs holds pointers to the locals above, so they are named variables that outlive
    // the build_game call; temporaries would leave the pointers dangling.
    LaunchInputs in;
    in.hierarchy = hierarchy;
    in.features = &features;
    in.main_class = "Main";
    in.class_files = class_files;
    in.natives_dir = &natives;
    in.logging = &logging;
    // The pointer is set but the optional behind it is empty, which is why ${game_assets} stays
    // unreplaced in the game arguments.
    in.virtual_dir = &no_virtual;
    in.jvm_file = &java;
    auto game = build_game(installer, in);
    ASSERT_TRUE(game) << origin_of(game.error());

    // Expected paths go through fs::canonical as well, so the comparison still holds when the
    // scratch folder is reached through a link.
    const fs::path main = fs::canonical(s / "main");
    // Class files are joined with the Linux separator and keep the spelling they were given,
    // unlike the natives, logging and Java paths, which are expected in canonical form.
    const std::string class_path = class_files[0].string() + ":" + class_files[1].string();
    EXPECT_EQ(game->jvm_file, fs::canonical(java));
    EXPECT_EQ(game->mc_dir, main);
    EXPECT_EQ(game->main_class, "Main");
    // A value holding a placeholder is not expanded again; unknown, empty and unclosed
    // names stay as written.
    EXPECT_EQ(game->jvm_args, (Texts{"-cp", class_path, "${unknown}", "${", "x${}y", fs::canonical(natives).string() + ":",
                                     "-Dlog=" + fs::canonical(config).string() + "," + fs::canonical(config).string()}));
    // The last argument has two placeholders with a slash between them, so replacement works
    // inside an argument and not only on whole ones.
    EXPECT_EQ(game->game_args,
              (Texts{"${auth_player_name}", "v", "release", "${game_assets}", "${assets_index_name}", main.string(),
                     (main / "libraries").string(), (main / "assets").string(), "quillstone/5.0.6"}));
    // The test made the main folder only by way of the natives folder and never made this one, so
    // build_game has to create it.
    EXPECT_TRUE(fs::is_directory(main / "libraries"));
}

// The logging file and the Java file are both missing at first. The error names the logging file,
// which fixes the order: the logging path is resolved before the Java path.
TEST(BuildGame, AMissingJavaOrLoggingFileIsACanonicalizeError) {
    ScratchDir s;
    Installer installer("v");
    installer.set_main_dir(s / "main");
    const fs::path natives = s / "main/bin/v-x";
    const fs::path java = s / "missing/java";
    const auto hierarchy = std::vector{version(R"({"id":"v"})")};
    const std::optional<LoggingConfig> no_logging;
    const std::optional<LoggingConfig> logging = LoggingConfig{"${path}", s / "missing.xml"};
    const std::optional<fs::path> no_virtual;
    const FeatureSet features;
    LaunchInputs in;
    in.hierarchy = hierarchy;
    in.features = &features;
    in.natives_dir = &natives;
    in.virtual_dir = &no_virtual;
    in.jvm_file = &java;

    in.logging = &logging;
    auto game = build_game(installer, in);
    ASSERT_FALSE(game);
    EXPECT_EQ(origin_of(game.error()), "canonicalize: " + (s / "missing.xml").string());

    // With the logging config gone, the same inputs get as far as the Java file. The test has not
    // created the natives folder either, yet the error is the one for Java.
    in.logging = &no_logging;
    game = build_game(installer, in);
    ASSERT_FALSE(game);
    EXPECT_EQ(origin_of(game.error()), "canonicalize: " + java.string());
}

}  // namespace
}  // namespace qls::base

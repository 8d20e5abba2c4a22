/*
 * Checks the parts of a launch command line: paths made canonical with missing directories
 * created, placeholder values taken from paths, class files and version data, the joined class
 * path, and the splitting and defaults of legacy arguments. The value tests run
 * replace_placeholders over a list of arguments, so a name without a value shows up as a
 * placeholder left as written. A class path that cannot be joined makes building the values fail
 * as a whole.
 */
#include "base/launch_values.hpp"
#include "base/legacy_arguments.hpp"

#include <gtest/gtest.h>

#include "file_steps_support.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;
using test::origin_of;
using test::ScratchDir;
using test::write_file;

TEST(CanonicalLaunchPaths, CreatesMissingDirectoriesAndResolvesLinks) {
    ScratchDir s;
    const fs::path real = s / "real";
    fs::create_directories(real / "bin/natives");
    // The inputs go through this link, so results below the real directory show that it was
    // resolved.
    fs::create_directory_symlink(real, s / "main");
    const fs::path java = write_file(real / "jvm/bin/java", "");

    LaunchPaths in;
    in.natives_dir = s / "main/bin/natives";
    in.mc_dir = s / "main/game";  // none of these exist yet
    in.libraries_dir = s / "main/libraries";
    in.assets_dir = s / "main/./assets";
    in.jvm_file = s / "main/jvm/bin/../bin/java";
    in.virtual_dir = s / "main/assets/virtual/legacy";
    auto out = canonical_launch_paths(in);
    ASSERT_TRUE(out) << origin_of(out.error());
    EXPECT_EQ(out->natives_dir, fs::canonical(real / "bin/natives"));
    EXPECT_EQ(out->mc_dir, fs::canonical(real) / "game");
    EXPECT_EQ(out->libraries_dir, fs::canonical(real) / "libraries");
    EXPECT_EQ(out->assets_dir, fs::canonical(real) / "assets");
    EXPECT_EQ(out->jvm_file, fs::canonical(java));
    EXPECT_EQ(out->virtual_dir, fs::canonical(real) / "assets/virtual/legacy");
    EXPECT_TRUE(fs::is_directory(real / "libraries"));

    // An absent virtual_dir stays absent in the result instead of turning into an empty path.
    in.virtual_dir.reset();
    out = canonical_launch_paths(in);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->virtual_dir);

    in.jvm_file = s / "main/jvm/bin/javaw";  // an executable is never created
    auto no_java = canonical_launch_paths(in);
    ASSERT_FALSE(no_java);
    EXPECT_EQ(origin_of(no_java.error()), "canonicalize: " + in.jvm_file.string());

    write_file(s / "file", "");
    // Since jvm_file still names the missing javaw, getting the error for mc_dir shows that this
    // directory is handled before the executable.
    in.mc_dir = s / "file/game";
    auto blocked = canonical_launch_paths(in);
    ASSERT_FALSE(blocked);
    // The origin gives the path as the caller wrote it, not its resolved form.
    EXPECT_EQ(origin_of(blocked.error()), "create dir: " + in.mc_dir.string());
}

TEST(BasePlaceholderValues, EveryKnownNameAndOnlyThoseWithAValue) {
    LaunchPaths paths;
    paths.natives_dir = "/m/bin/1.8.9-uuid";
    paths.mc_dir = "/m";
    paths.libraries_dir = "/m/libraries";
    paths.assets_dir = "/m/assets";
    paths.jvm_file = "/usr/bin/java";
    const std::vector<fs::path> class_files{"/m/libraries/a.jar", "/m/libraries/b c.jar", "/m/versions/v/v.jar"};
    LaunchValues v;
    // This is a pointer, so paths must live as long as v is used. Setting virtual_dir further down
    // reaches the second call through it.
    v.paths = &paths;
    v.class_files = class_files;
    v.version_name = "1.8.9";

    auto values = base_placeholder_values(v);
    ASSERT_TRUE(values);
    std::vector<std::string> args{"${classpath}",     "${classpath_separator}", "${natives_directory}",
                                  "${library_directory}", "${assets_root}",    "${game_assets}",
                                  "${assets_index_name}", "${version_name}",   "${version_type}",
                                  "${game_directory}",    "${launcher_name}",  "${launcher_version}",
                                  "${auth_uuid}"};
    // Launcher name and version are unset here and fall back to quillstone and 5.0.6. The virtual
    // directory, asset index and version type have no fallback, so their placeholders stay, and
    // auth_uuid is not among the base values.
    replace_placeholders(args, *values);
    EXPECT_EQ(args, (std::vector<std::string>{"/m/libraries/a.jar:/m/libraries/b c.jar:/m/versions/v/v.jar", ":",
                                              "/m/bin/1.8.9-uuid", "/m/libraries", "/m/assets", "${game_assets}",
                                              "${assets_index_name}", "1.8.9", "${version_type}", "/m",
                                              "quillstone", "5.0.6", "${auth_uuid}"}));

    paths.virtual_dir = "/m/assets/virtual/legacy";
    v.assets_index_name = "legacy";
    v.version_type = "old_beta";
    v.launcher_name = "custom";
    v.launcher_version = "9";
    // The earlier values were built before these members were set, so they have to be built again.
    values = base_placeholder_values(v);
    ASSERT_TRUE(values);
    std::vector<std::string> more{"${game_assets}", "${assets_index_name}", "${version_type}",
                                  "-Dminecraft.launcher.brand=${launcher_name}", "${launcher_version}"};
    replace_placeholders(more, *values);
    EXPECT_EQ(more, (std::vector<std::string>{"/m/assets/virtual/legacy", "legacy", "old_beta",
                                              "-Dminecraft.launcher.brand=custom", "9"}));
}

TEST(JoinClassPath, AnEntryHoldingTheSeparatorIsRefused) {
    const std::vector<fs::path> good{"/a/x.jar", "/b/y.jar"};
    // On failure value_or supplies a text that differs from the expected one, so the check fails
    // with a readable difference instead of reading an absent value.
    EXPECT_EQ(join_class_path(good).value_or("<error>"), "/a/x.jar:/b/y.jar");
    EXPECT_EQ(join_class_path({}).value_or("<error>"), "");

    // The colon separates entries, so /b:c/y.jar would be read back as /b and c/y.jar. The whole
    // list is refused, and the origin names the entry at fault.
    const std::vector<fs::path> bad{"/a/x.jar", "/b:c/y.jar", "/d/z.jar"};
    auto joined = join_class_path(bad);
    ASSERT_FALSE(joined);
    EXPECT_EQ(origin_of(joined.error()), "/b:c/y.jar");
    const auto* internal = joined.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);

    LaunchPaths paths;
    LaunchValues v;
    v.paths = &paths;
    v.class_files = bad;
    EXPECT_FALSE(base_placeholder_values(v));
}

TEST(LegacyArguments, SplitAtUnicodeWhiteSpace) {
    EXPECT_EQ(split_legacy_arguments("--username ${auth_player_name}  --session\t${auth_session}\n"),
              (std::vector<std::string>{"--username", "${auth_player_name}", "--session", "${auth_session}"}));
    // U+3000, U+00A0 and U+2028 separate; U+00E9 and U+200B (not white space) do not.
    EXPECT_EQ(split_legacy_arguments("a\xE3\x80\x80" "b\xC2\xA0" "c\xE2\x80\xA8\xC3\xA9\xE2\x80\x8B" "d"),
              (std::vector<std::string>{"a", "b", "c", "\xC3\xA9\xE2\x80\x8B" "d"}));
    EXPECT_TRUE(split_legacy_arguments("").empty());
    // White space alone gives an empty list, not a list with an empty argument.
    EXPECT_TRUE(split_legacy_arguments(" \t\r\n\v\f").empty());
}

TEST(LegacyArguments, DefaultJvmArgumentsAndTheLoggingArgument) {
    // The option -cp and its placeholder are two arguments, since java takes the class path from
    // the argument after -cp.
    EXPECT_EQ(default_jvm_arguments(),
              (std::vector<std::string>{"-Djava.library.path=${natives_directory}",
                                        "-Dminecraft.launcher.brand=${launcher_name}",
                                        "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"}));
    EXPECT_EQ(logger_argument("-Dlog4j.configurationFile=${path}", "/m/assets/log_configs/client-1.12.xml"),
              "-Dlog4j.configurationFile=/m/assets/log_configs/client-1.12.xml");
    // Both occurrences are replaced, not just the first.
    EXPECT_EQ(logger_argument("${path}|${path}", "/p"), "/p|/p");
    EXPECT_EQ(logger_argument("${path", "/p"), "${path");
    EXPECT_EQ(logger_argument("${path}", "${path}"), "${path}");  // the inserted path is not scanned
}

}  // namespace
}  // namespace qls::base

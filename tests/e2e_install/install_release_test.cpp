// The world's latest release installed from nothing, cancelled before its downloads, and
// run; an empty version id.
#include <algorithm>

#include "install_support.hpp"

namespace qls::base::e2e {
namespace {

using Tags = std::vector<int>;

TEST_F(Install, AFirstInstallOfTheLatestReleaseRunsEveryStepInOrderAndItsGameStarts) {
    const std::string id = at(info(), {"latest", "release"}).string();
    place_version(id);
    TagRecorder events;
    auto game = installer(id).install(events);
    ASSERT_TRUE(game) << game.error().value.index();

    // Features, hierarchy, client, libraries, logging, assets (index fetched at once), the
    // vendor runtime (index and file list fetched at once), the batch, natives.
    EXPECT_EQ(events.tags, (Tags{0, 1, 2, 4, 6, 3, 7, 8, 9, 10, 11, 12, 13, 15, 16, 18, 29, 19, 20, 21, 29, 26, 27,
                                 29, 28, 30}));

    const json::Value& v = version_info(id);
    // Canonical form is needed because the paths below are compared as strings with those the
    // install returns.
    const fs::path main = fs::canonical(main_dir());
    EXPECT_EQ(game->jvm_file, runtime_java(id));
    EXPECT_EQ(game->mc_dir, main);
    EXPECT_EQ(game->main_class, at(v, {"main_class"}).string());

    // The modern class path: libraries in document order, the client jar last.
    const std::vector<std::string> class_path = split_class_path(after(game->jvm_args, "-cp"));
    // With at least two entries, front() and back() are different ones, so the two checks below
    // cannot be met by a single jar.
    ASSERT_GE(class_path.size(), 2u);
    EXPECT_EQ(class_path.back(), (main / "versions" / id / (id + ".jar")).string());
    EXPECT_EQ(class_path.front(), (main / "libraries/org/qlsworld/core/1.0/core-1.0.jar").string());
    // Each entry must exist on disk, since the JVM silently skips class path entries that are
    // missing.
    for (const auto& entry : class_path) EXPECT_TRUE(fs::is_regular_file(entry)) << entry;

    ASSERT_TRUE(events.natives_dir);
    const fs::path natives = fs::canonical(*events.natives_dir);
    EXPECT_EQ(natives.parent_path(), main / "bin");
    EXPECT_EQ(natives.filename().string().rfind(id + "-", 0), 0u);
    // The name is the id, a hyphen and 36 more characters: an id of 6 characters gives 6 + 1 + 36
    // = 43.
    EXPECT_EQ(natives.filename().string().size(), id.size() + 1 + 36);
    // Matches a whole argument, so a flag is found only when it stands alone and not as the start
    // of a longer one.
    const auto has = [](const std::vector<std::string>& args, const std::string& a) {
        return std::find(args.begin(), args.end(), a) != args.end();
    };
    EXPECT_TRUE(has(game->jvm_args, "-Djava.library.path=" + natives.string()));
    EXPECT_TRUE(has(game->jvm_args, "-Dminecraft.launcher.brand=quillstone"));
    EXPECT_TRUE(has(game->jvm_args, "-Dminecraft.launcher.version=5.0.6"));
    // The logging argument comes last, with the configuration's canonical path.
    const std::string log_config = (main / "assets/log_configs" / at(v, {"log_config"}).string()).string();
    // Being at the back shows that the logging argument follows everything the version document
    // contributes.
    EXPECT_EQ(game->jvm_args.back(), "-Dlog4j.configurationFile=" + log_config);
    // Rules: no JVM argument for another system.
    EXPECT_FALSE(has(game->jvm_args, "-XstartOnFirstThread"));

    EXPECT_EQ(after(game->game_args, "--version"), id);
    EXPECT_EQ(after(game->game_args, "--gameDir"), main.string());
    // This version reads its assets through the index, so it gets the assets directory itself and
    // no virtual tree.
    EXPECT_EQ(after(game->game_args, "--assetsDir"), (main / "assets").string());
    EXPECT_EQ(after(game->game_args, "--assetIndex"), at(v, {"asset_index", "id"}).string());
    EXPECT_EQ(after(game->game_args, "--versionType"), "release");
    // What only the layer above knows stays for it; no feature was set, so no conditional
    // game argument is kept.
    EXPECT_EQ(after(game->game_args, "--username"), "${auth_player_name}");
    // The placeholders must come through unchanged, so that the caller can still find and replace
    // them.
    EXPECT_EQ(after(game->game_args, "--accessToken"), "${auth_access_token}");
    EXPECT_FALSE(has(game->game_args, "--demo"));
    EXPECT_FALSE(has(game->game_args, "--width"));

    const GameRun run = run_game(*game);
    EXPECT_TRUE(run.has("checks: ok")) << run.text();
    // The running JVM reports its own properties, which proves that the arguments and the working
    // directory reached the process and were not just returned.
    EXPECT_TRUE(run.has("java.class.path=" + after(game->jvm_args, "-cp"))) << run.text();
    EXPECT_TRUE(run.has("user.dir=" + main.string())) << run.text();
    EXPECT_EQ(run.code, 0) << run.text();
}

TEST_F(Install, ACancelBeforeTheDownloadsFetchesNothingOfTheBatch) {
    const std::string id = at(info(), {"latest", "release"}).string();
    place_version(id);
    TagRecorder events;
    // The hook answers the offer while install() waits for the recorder to return; setting
    // `cancel` through the const event is how a listener stops the batch.
    events.hook = [](const Event& e) {
        if (const auto* offer = std::get_if<DownloadResources>(&e)) offer->cancel = true;
    };
    auto game = installer(id).install(events);
    ASSERT_FALSE(game);
    EXPECT_TRUE(game.error().get_if<DownloadResourcesCancelled>());
    ASSERT_FALSE(events.tags.empty());
    // The offer, tag 27, must be the last event: after a cancel no progress, natives or completion
    // is reported.
    EXPECT_EQ(events.tags.back(), 27);

    // Only what the steps before the batch must read was fetched.
    const std::vector<std::string> allowed = pre_batch_paths(id);
    const std::vector<std::string> requested = requested_paths();
    // An empty log would let the loop below pass without checking anything.
    EXPECT_FALSE(requested.empty());
    for (const auto& path : requested)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), path), allowed.end()) << path;
    // The client jar belongs to the batch and the natives come after it, so neither the jar nor
    // the bin directory may exist.
    EXPECT_FALSE(fs::exists(main_dir() / "versions" / id / (id + ".jar")));
    EXPECT_FALSE(fs::exists(main_dir() / "bin"));
}

// Two libraries of one document that name one file (the same downloads.artifact.path)
// install in one run: the file is fetched once and serves both.
TEST_F(Install, TwoLibrariesWithOnePathInstallInOneRun) {
    const std::string id = at(info(), {"latest", "release"}).string();
    place_version(id);
    // Works on a parsed copy of the placed document, which is edited in memory and then written
    // back over the file.
    json::Value doc = placed_document(id);
    json::Value* libraries = nullptr;
    for (json::Member& m : doc.object())
        if (m.key == "libraries") libraries = &m.value;
    ASSERT_TRUE(libraries);
    // Picks a plain library: one with an artifact and neither natives nor rules, so that it
    // belongs in the class path on every system and its twin does too.
    const auto first = std::find_if(libraries->array().begin(), libraries->array().end(), [](const json::Value& l) {
        const json::Value* downloads = member(l, "downloads");
        return downloads && member(*downloads, "artifact") && !member(l, "natives") && !member(l, "rules");
    });
    ASSERT_NE(first, libraries->array().end());
    // The copy is made before push_back, which may move the array's elements and leave `first`
    // dangling.
    json::Value twin = *first;
    for (json::Member& m : twin.object())
        if (m.key == "name") m.value = json::Value::of_string("org.qlsworld.twin:twin:1.0");
    // Only the name was changed, so path and URL are still those of the original. They are read
    // now because `twin` is moved from below.
    const std::string path = at(twin, {"downloads", "artifact", "path"}).string();
    const std::string url = url_path(at(twin, {"downloads", "artifact", "url"}).string());
    libraries->array().push_back(std::move(twin));
    auto text = json::to_string(doc);
    ASSERT_TRUE(text);
    // The stream is a temporary, closed at the end of this statement, so the document is complete
    // on disk before the install reads it.
    std::ofstream(main_dir() / "versions" / id / (id + ".json"), std::ios::binary | std::ios::trunc) << *text;

    TagRecorder events;
    auto game = installer(id).install(events);
    ASSERT_TRUE(game) << game.error().value.index();
    const std::vector<std::string> requested = requested_paths();
    // Counts requests rather than looking for one, because a second fetch of the same file is what
    // must not happen.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), url), 1) << url;
    const fs::path file = fs::canonical(main_dir()) / "libraries" / path;
    const auto class_path = split_class_path(after(game->jvm_args, "-cp"));
    // Each library keeps its own place in the class path although both name one file, hence two
    // equal entries from one download.
    EXPECT_EQ(std::count(class_path.begin(), class_path.end(), file.string()), 2);
    const GameRun run = run_game(*game);
    EXPECT_TRUE(run.has("checks: ok")) << run.text();
}

TEST_F(Install, AnEmptyVersionIsNotFoundAfterTheFeaturesOnly) {
    TagRecorder events;
    auto game = installer("").install(events);
    ASSERT_FALSE(game);
    const auto* missing = game.error().get_if<VersionNotFound>();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->version, "");
    // No version was placed, and the list ends after tag 1: the hierarchy step, which starts with
    // tag 2 in the other tests, is never reached.
    EXPECT_EQ(events.tags, (Tags{0, 1}));
}

TEST_F(Install, TheLauncherNameAndVersionSetReplaceTheDefaults) {
    const std::string id = at(info(), {"latest", "release"}).string();
    place_version(id);
    Installer i = installer(id);
    // Both fields are set before install(), which builds the arguments from them; the other tests
    // leave them alone and see quillstone and 5.0.6.
    i.launcher_name = "other";
    i.launcher_version = "9";
    TagRecorder events;
    auto game = i.install(events);
    ASSERT_TRUE(game);
    // The whole argument is compared, so a default value left in place or a name merely appended
    // to it would fail.
    EXPECT_NE(std::find(game->jvm_args.begin(), game->jvm_args.end(), "-Dminecraft.launcher.brand=other"),
              game->jvm_args.end());
    EXPECT_NE(std::find(game->jvm_args.begin(), game->jvm_args.end(), "-Dminecraft.launcher.version=9"),
              game->jvm_args.end());
}

}  // namespace
}  // namespace qls::base::e2e

// Versions with only `minecraftArguments` and old asset trees, a second install over a
// finished one, the natives directory's name, and a version that inherits from another.
#include <algorithm>

#include "install_support.hpp"

namespace qls::base::e2e {
namespace {

using Tags = std::vector<int>;

// Keeps the order of the JSON list, duplicates included; each element is read as a string.
std::vector<std::string> strings(const json::Value& list) {
    std::vector<std::string> out;
    for (const auto& v : list.array()) out.push_back(v.string());
    return out;
}

// Compares whole entries, so a path that merely contains `item` does not count.
bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Names looked for beside the natives directory, where an entry with a leading "../" would land.
// Inside the directory the exact comparison of names already rules them out.
const std::vector<std::string> forbidden = {"evil.so", "x.DLL", "x.dll", "dir.so"};

// The natives directory holds exactly the shared objects of the version's natives jars:
// no entry written outside it, none of another case, no directory.
void expect_only_safe_natives(const fs::path& natives, const std::vector<std::string>& wanted) {
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(natives)) {
        // The iterator does not descend, so a subdirectory shows up as an entry itself and fails
        // here.
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        present.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected = wanted;
    // Directory order is unspecified, so both lists are sorted before they are compared. Equality
    // then catches a missing file as well as an extra one.
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);
    for (const auto& bad : forbidden) EXPECT_FALSE(fs::exists(natives.parent_path() / bad)) << bad;
}

TEST_F(Install, ALegacyVersionGetsItsVirtualTreeItsSafeNativesAndTheLegacyArguments) {
    const std::string id = "1.6.9";
    place_version(id);
    TagRecorder events;
    auto game = installer(id).install(events);
    ASSERT_TRUE(game) << game.error().value.index();
    // No logging configuration for this one.
    EXPECT_EQ(events.tags, (Tags{0, 1, 2, 4, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 18, 29, 19, 20, 21, 29, 26, 27, 29,
                                 28, 30}));

    const json::Value& v = version_info(id);
    // The paths the install hands out are compared as strings, so the expected ones must be
    // canonical too; a symbolic link in the temporary path would otherwise make equal places look
    // different.
    const fs::path main = fs::canonical(main_dir());
    ASSERT_TRUE(events.natives_dir);
    const fs::path natives = fs::canonical(*events.natives_dir);
    expect_only_safe_natives(natives, strings(at(v, {"natives"})));

    // The five legacy JVM arguments, the client jar first in the class path.
    ASSERT_EQ(game->jvm_args.size(), 5u);
    // The arguments are checked by position, which the size check above makes possible: index 3 is
    // the flag and index 4 its value.
    EXPECT_EQ(game->jvm_args[0], "-Djava.library.path=" + natives.string());
    EXPECT_EQ(game->jvm_args[1], "-Dminecraft.launcher.brand=quillstone");
    EXPECT_EQ(game->jvm_args[2], "-Dminecraft.launcher.version=5.0.6");
    EXPECT_EQ(game->jvm_args[3], "-cp");
    const auto class_path = split_class_path(game->jvm_args[4]);
    // Here the client jar leads the class path, while the tests of newer versions expect it at the
    // end.
    EXPECT_EQ(class_path.front(), (main / "versions" / id / (id + ".jar")).string());
    EXPECT_EQ(game->main_class, at(v, {"main_class"}).string());

    // The virtual tree: links to the objects, named by asset path.
    const std::string index_id = at(v, {"asset_index", "id"}).string();
    const fs::path virtual_dir = main / "assets/virtual" / index_id;
    // The game is pointed at the virtual tree rather than at the assets directory, because it
    // looks files up by their asset path and not by object name.
    EXPECT_EQ(after(game->game_args, "--assetsDir"), virtual_dir.string());
    const fs::path sample = virtual_dir / at(v, {"asset_index", "sample_path"}).string();
    const fs::path object = main / "assets/objects" / at(v, {"asset_index", "sample_object"}).string();
    // is_regular_file follows symbolic links, so a dangling link fails here before the comparison
    // below.
    ASSERT_TRUE(fs::is_regular_file(sample));
    // equivalent() asks whether both paths lead to the same file on disk, so a copy with equal
    // bytes would not pass.
    EXPECT_TRUE(fs::equivalent(sample, object));
    // Two paths of one object are two links to the same file.
    const auto shared = strings(at(v, {"asset_index", "shared_paths"}));
    // The two elements are indexed below, so any other count must end the test here.
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_TRUE(fs::equivalent(virtual_dir / shared[0], virtual_dir / shared[1]));
    // Only the versions of the next test get a resources directory; this one must do with the
    // virtual tree.
    EXPECT_FALSE(fs::exists(main / "resources"));

    const GameRun run = run_game(*game);
    EXPECT_TRUE(run.has("checks: ok")) << run.text();
    EXPECT_EQ(run.code, 0) << run.text();
}

TEST_F(Install, TheOldestVersionsAlsoGetTheirResourcesCopied) {
    // Both versions are installed into the same main directory in turn, so the second also has to
    // cope with what the first left there.
    for (const std::string id : {"b1.8.9", "a1.2.9"}) {
        place_version(id);
        TagRecorder events;
        auto game = installer(id).install(events);
        ASSERT_TRUE(game) << id << " " << game.error().value.index();
        const json::Value& v = version_info(id);
        const fs::path main = fs::canonical(main_dir());
        const std::string sample_path = at(v, {"asset_index", "sample_path"}).string();
        const fs::path object = main / "assets/objects" / at(v, {"asset_index", "sample_object"}).string();
        const fs::path resource = main / "resources" / sample_path;
        ASSERT_TRUE(fs::is_regular_file(resource)) << id;
        // A copy of its own, not a link, with the object's bytes.
        EXPECT_FALSE(fs::equivalent(resource, object)) << id;
        // Together with the check above this proves a real copy: another file with the same
        // content, so a write to the resource cannot change the shared object.
        EXPECT_EQ(read_file(resource), read_file(object)) << id;
        EXPECT_TRUE(fs::equivalent(main / "assets/virtual" / at(v, {"asset_index", "id"}).string() / sample_path,
                                   object))
            << id;
        const GameRun run = run_game(*game);
        EXPECT_TRUE(run.has("checks: ok")) << id << "\n" << run.text();
        EXPECT_EQ(run.code, 0) << id << "\n" << run.text();
    }
}

TEST_F(Install, ASecondInstallDownloadsNothingOfTheBatchAndStillExtractsTheNatives) {
    const std::string id = "1.6.9";
    place_version(id);
    TagRecorder first;
    auto installed = installer(id).install(first);
    ASSERT_TRUE(installed);
    ASSERT_TRUE(first.natives_dir);
    const auto wanted = strings(at(version_info(id), {"natives"}));
    // front() on an empty vector is undefined, so an empty list must stop the test before the next
    // line.
    ASSERT_FALSE(wanted.empty());
    // One library is deleted so that its return can only come from the second install; the rest of
    // the tree is left complete.
    fs::remove(*first.natives_dir / wanted.front());
    // From here on requested_paths() reports the second install only, which the exact comparison
    // below depends on.
    world_->clear_log();

    TagRecorder second;
    auto again = installer(id).install(second);
    ASSERT_TRUE(again) << again.error().value.index();
    // No batch: neither DownloadResources nor ResourcesDownloaded; the cached runtime index
    // is revalidated (its progress), and the natives are extracted again.
    EXPECT_EQ(second.tags, (Tags{0, 1, 2, 4, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 29, 26, 30}));
    // The expected tags lack 27 and 28, which the first install of this version reports. The
    // server's log confirms it: the runtime index is the sole request.
    EXPECT_EQ(requested_paths(), std::vector<std::string>{"/" + std::string(runtime_index_path)});
    ASSERT_TRUE(second.natives_dir);
    // The same files must lead to the same directory name. The name is part of the JVM arguments,
    // so the argument comparisons below hold only if it is stable.
    EXPECT_EQ(*second.natives_dir, *first.natives_dir);
    expect_only_safe_natives(*second.natives_dir, wanted);
    EXPECT_EQ(again->jvm_args, installed->jvm_args);
    EXPECT_EQ(again->game_args, installed->game_args);

    // Another file set (one class file less) is another natives directory.
    TagRecorder fewer;
    // The event is const, but its class_files can still be changed through it. Dropping the last
    // entry changes the file set while the install is under way.
    fewer.hook = [](const Event& e) {
        if (const auto* files = std::get_if<FilterLibrariesFiles>(&e)) files->class_files.pop_back();
    };
    auto other = installer(id).install(fewer);
    ASSERT_TRUE(other);
    ASSERT_TRUE(fewer.natives_dir);
    EXPECT_NE(*fewer.natives_dir, *first.natives_dir);
    // Only the last part of the path differs: both directories stand side by side, and the natives
    // in them are the same because only a class file was dropped.
    EXPECT_EQ(fewer.natives_dir->parent_path(), first.natives_dir->parent_path());
    expect_only_safe_natives(*fewer.natives_dir, wanted);
}

TEST_F(Install, AnInheritingVersionPutsItsOwnArgumentsAndLibrariesFirst) {
    const std::string parent = at(info(), {"latest", "release"}).string();
    const std::string id = at(info(), {"child", "id"}).string();
    // Both documents must be in place before the install, since the child names its parent and the
    // hierarchy is resolved from the two.
    place_child();
    place_version(parent);
    TagRecorder events;
    auto game = installer(id).install(events);
    ASSERT_TRUE(game) << game.error().value.index();
    // Tags 4 and 6 come twice, once for each document of the hierarchy; a version without a parent
    // reports 0, 1, 2, 4, 6, 3. Only these first eight are compared, as the later steps are
    // covered by other tests.
    EXPECT_EQ(Tags(events.tags.begin(), events.tags.begin() + 8), (Tags{0, 1, 2, 4, 6, 4, 6, 3}));
    EXPECT_EQ(game->main_class, at(info(), {"child", "main_class"}).string());

    const fs::path main = fs::canonical(main_dir());
    const auto class_path = split_class_path(after(game->jvm_args, "-cp"));
    // The client jar carries the child's id, not the parent's, and still comes last.
    EXPECT_EQ(class_path.back(), (main / "versions" / id / (id + ".jar")).string());
    // The child's core library replaces the parent's.
    EXPECT_TRUE(contains(class_path, (main / "libraries/org/qlsworld/core/2.0/core-2.0.jar").string()));
    // Both documents list this library in different versions. With both jars in the class path the
    // JVM would load a class from whichever came first.
    EXPECT_FALSE(contains(class_path, (main / "libraries/org/qlsworld/core/1.0/core-1.0.jar").string()));
    // front() shows that the child's arguments precede the inherited ones, here and for the game
    // arguments.
    EXPECT_EQ(game->jvm_args.front(), "-Dqls.child=" + id);
    EXPECT_EQ(game->game_args.front(), "--qls-child");
    EXPECT_EQ(after(game->game_args, "--version"), id);
    ASSERT_TRUE(events.natives_dir);
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with the id and a hyphen.
    EXPECT_EQ(events.natives_dir->filename().string().rfind(id + "-", 0), 0u);

    const GameRun run = run_game(*game);
    EXPECT_TRUE(run.has("checks: ok")) << run.text();
    EXPECT_EQ(run.code, 0) << run.text();
}

}  // namespace
}  // namespace qls::base::e2e

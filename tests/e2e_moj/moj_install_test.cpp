// Mojang installs from an empty main directory against the local test world, each game
// launched afterwards and its own checks read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "moj_world.hpp"
#include "platform/host_name.hpp"

namespace qls::moj {
namespace {

using test::Recorder;
using test::Scratch;
using test::member;
using test::run_game;
namespace fs = std::filesystem;

// The server and its description are shared by the suite, while each test gets a fresh Scratch. No
// SetUp resets the server, so a test that sets faults has to clear them itself.
class MojInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = std::make_unique<qls::test::TestWorld>();
        world_->set_env();
        description_ = std::make_unique<json::Value>(test::world_description(*world_));
    }
    static void TearDownTestSuite() {
        description_.reset();
        world_.reset();
    }

    static const json::Value& version(std::string_view id) { return member(member(*description_, "versions"), id); }

    // Installs and expects success.
    base::Game install(Installer& installer, Recorder& recorder) {
        auto game = installer.install(recorder);
        EXPECT_TRUE(game) << (game ? "" : test::describe(game.error()));
        // A failed install is recorded as a test failure and gives an empty Game, so the caller
        // carries on without reading a result that is not there.
        return game ? std::move(*game) : base::Game{};
    }

    // The world cannot serve a jar with the fixed authlib's size and digest: one of that size
    // in place passes the size-only check. Returns where it was put.
    static fs::path place_authlib_replacement(const fs::path& main) {
        const json::Value& replacement = member(member(*description_, "authlib"), "replacement");
        const fs::path placed = main / "libraries" / member(replacement, "library_path").string();
        fs::create_directories(placed.parent_path());
        // copy_file without options throws when the target exists, so this may be called once per
        // main directory.
        fs::copy_file(world_->dir() / member(replacement, "file").string(), placed);
        return placed;
    }

    // Whether a version of the world lists the broken authlib.
    static bool has_broken_authlib(std::string_view id) {
        const json::Value& authlib = member(*description_, "authlib");
        if (member(authlib, "version").string() == id) return true;
        // The description names one main version with the broken library and lists the others
        // apart, so both places have to be searched.
        for (const json::Value& v : member(authlib, "also_in").array())
            if (v.string() == id) return true;
        return false;
    }

    // Runs the game and expects a zero exit with its checks passed.
    test::GameRun expect_runs(const base::Game& game) {
        test::GameRun run = run_game(game);
        // The exit code and the game's own checks are tested separately, since a game may end
        // normally without having passed them. The run is returned so that callers can search its
        // output.
        EXPECT_EQ(run.status.code, 0) << run.out;
        EXPECT_TRUE(run.checks_ok()) << run.out;
        return run;
    }

    static inline std::unique_ptr<qls::test::TestWorld> world_;
    static inline std::unique_ptr<json::Value> description_;
    Scratch scratch_;
};

TEST_F(MojInstall, LatestReleaseInstallsAndRunsWithTheHostIdentity) {
    Installer installer(Root::release());
    installer.base.set_main_dir(scratch_.main());
    Recorder r;
    base::Game game = install(installer, r);

    // The installer was made for "the latest release" with no id; the install fills in the id it
    // resolved.
    EXPECT_EQ(installer.base.version, world_->value("QLS_WORLD_RELEASE"));
    auto host = platform::host_name();
    ASSERT_TRUE(host);
    EXPECT_EQ(installer.uuid, host_uuid(*host));
    // The hyphenated form starts with a group of eight hex digits, so the name is that first
    // group, without a hyphen.
    EXPECT_EQ(installer.username, installer.uuid.hyphenated().substr(0, 8));
    // Fetched from the manifest at once, never invalidated.
    EXPECT_EQ(r.versions, (std::vector<std::pair<int, std::string>>{{32, installer.base.version},
                                                                     {33, installer.base.version}}));
    EXPECT_TRUE(r.saw(27) && r.saw(28) && r.saw(30));
    EXPECT_FALSE(r.saw(35) || r.saw(36));

    test::GameRun run = expect_runs(game);
    EXPECT_TRUE(run.has_line("arg=" + installer.username)) << run.out;
    // The game gets the UUID in its form without hyphens, not the one the username was cut from.
    EXPECT_TRUE(run.has_line("arg=" + installer.uuid.simple())) << run.out;
}

TEST_F(MojInstall, AVersionDocumentOfTheWrongSizeIsFetchedAgain) {
    const std::string id = "27.0";
    const fs::path doc = scratch_.main() / "versions" / id / (id + ".json");
    fs::create_directories(doc.parent_path());
    // Valid JSON, but two bytes long, so it is the size that marks the document as stale and not a
    // parse error.
    std::ofstream(doc) << "{}";

    Installer installer = scratch_.installer(Root::name(id));
    Recorder r;
    base::Game game = install(installer, r);
    // 31 is what sets this apart from a first install, which reports only 32 and 33.
    EXPECT_EQ(r.versions, (std::vector<std::pair<int, std::string>>{{31, id}, {32, id}, {33, id}}));
    // Deleted before the load goes on (4), fetched before the base installer hears it is
    // missing (5), then read (6).
    const std::vector<int> expected = {31, 4, 32, 33, 5, 6};
    // Other events may come before the 31, so the expected run is compared from there on and not
    // from the start.
    const auto first = std::find(r.tags.begin(), r.tags.end(), 31);
    // std::equal is given no end for the second range, so this makes sure that enough tags follow.
    // It also fails when there is no 31 at all.
    ASSERT_GE(std::distance(first, r.tags.end()), std::ptrdiff_t(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first)) << ::testing::PrintToString(r.tags);
    EXPECT_EQ(test::read_file(doc), test::read_file(world_->dir() / member(version(id), "file").string()));
    expect_runs(game);
}

TEST_F(MojInstall, AlphaAndBetaGetTheLegacyProxyAndMergeSort) {
    for (const std::string id : {"a1.2.9", "b1.7.3"}) {
        // Each version gets a main directory of its own, so the second does not start from the
        // files of the first.
        Scratch scratch;
        Installer installer = scratch.installer(Root::name(id));
        Recorder r;
        base::Game game = install(installer, r);
        EXPECT_TRUE(r.saw(35) && r.saw(36)) << id;
        EXPECT_EQ(r.proxy_host, "betacraft.uk");
        EXPECT_EQ(r.proxy_port, 11705);
        const auto& jvm = game.jvm_args;
        for (const char* arg : {"-Dhttp.proxyHost=betacraft.uk", "-Dhttp.proxyPort=11705",
                                "-Djava.util.Arrays.useLegacyMergeSort=true"})
            EXPECT_NE(std::find(jvm.begin(), jvm.end(), arg), jvm.end()) << id << " " << arg;
        expect_runs(game);

        // Switched off: neither the arguments nor the events.
        Installer off = scratch.installer(Root::name(id));
        // This installer works over the same directory as the one before, so the two launch
        // descriptions differ only by these switches.
        off.fix_legacy_proxy = false;
        off.fix_legacy_merge_sort = false;
        Recorder quiet;
        base::Game plain = install(off, quiet);
        EXPECT_FALSE(quiet.saw(35) || quiet.saw(36)) << id;
        // The three arguments checked above, two for the proxy and one for the sort, are the whole
        // difference; a further argument tied to either switch would break the count.
        EXPECT_EQ(plain.jvm_args.size() + 3, game.jvm_args.size()) << id;
    }
}

TEST_F(MojInstall, BrokenAuthlibIsReplaced) {
    const std::string id = member(member(*description_, "authlib"), "version").string();
    // Pins the size that the install compares; a replacement of another length would be taken for
    // a damaged file and downloaded.
    ASSERT_EQ(fs::file_size(place_authlib_replacement(scratch_.main())), 87497u);

    Installer installer = scratch_.installer(Root::name(id));
    Recorder r;
    base::Game game = install(installer, r);
    const auto at38 = std::find(r.tags.begin(), r.tags.end(), 38);
    ASSERT_NE(at38, r.tags.end());
    // The order counts as well as the presence: the tag directly after the first 38 has to be 10.
    EXPECT_EQ(*(at38 + 1), 10);
    const auto& libs = r.libraries;
    EXPECT_NE(std::find(libs.begin(), libs.end(), "com.mojang:authlib:2.2.30"), libs.end());
    // Both checks are needed, as the fixed library has to take the place of the broken one and not
    // be added beside it.
    EXPECT_EQ(std::find(libs.begin(), libs.end(), "com.mojang:authlib:2.1.28"), libs.end());
    test::GameRun run = expect_runs(game);
    // The game's output is searched too, which shows that the swap reached the launched process
    // and not just the library events.
    EXPECT_NE(run.out.find("authlib-2.2.30.jar"), std::string::npos);
    EXPECT_EQ(run.out.find("authlib-2.1.28.jar"), std::string::npos);
}

TEST_F(MojInstall, EveryImportedVendorVersionInstallsAndRuns) {
    std::vector<std::string> imported;
    for (const json::Member& m : member(*description_, "versions").object())
        if (member(m.value, "imported").boolean()) imported.push_back(m.key);
    // An empty or shortened list would let the loop below pass while testing little or nothing.
    ASSERT_GE(imported.size(), 5u);
    for (const std::string& id : imported) {
        SCOPED_TRACE(id);
        Scratch scratch;
        // Placed only where it is needed, so a version without the broken library installs from a
        // truly empty directory.
        if (has_broken_authlib(id)) place_authlib_replacement(scratch.main());
        Installer installer = scratch.installer(Root::name(id));
        Recorder r;
        base::Game game = install(installer, r);
        // Checked in both directions: versions with the broken library must report the swap and
        // the others must not.
        EXPECT_EQ(r.saw(38), has_broken_authlib(id));
        EXPECT_EQ(game.main_class, member(version(id), "main_class").string());
        expect_runs(game);
    }
}

TEST_F(MojInstall, AnInheritingVersionOutsideTheManifestIsLeftAlone) {
    const json::Value& child = member(*description_, "child");
    const std::string id = member(child, "id").string();
    const std::string parent = member(child, "inherits_from").string();
    const fs::path doc = scratch_.main() / "versions" / id / (id + ".json");
    fs::create_directories(doc.parent_path());
    fs::copy_file(world_->dir() / member(child, "file").string(), doc);

    Installer installer = scratch_.installer(Root::name(id));
    Recorder r;
    base::Game game = install(installer, r);
    // Only the parent comes from the manifest; the child's document stays as it was.
    EXPECT_EQ(r.versions, (std::vector<std::pair<int, std::string>>{{32, parent}, {33, parent}}));
    EXPECT_EQ(test::read_file(doc), test::read_file(world_->dir() / member(child, "file").string()));
    // The child's main class is the one that counts, even though the parent's document is loaded
    // as well.
    EXPECT_EQ(game.main_class, member(child, "main_class").string());
    expect_runs(game);
}

TEST_F(MojInstall, ForcedLwjglComesFromMavenCentral) {
    const std::string forced = member(member(*description_, "lwjgl_fix"), "version").string();
    Installer installer = scratch_.installer(Root::name("27.0"));
    installer.fix_lwjgl = forced;
    Recorder r;
    base::Game game = install(installer, r);
    const auto& libs = r.libraries;
    // Takes in the plain jar, the natives of the core library and the natives of a further module,
    // since each is a separate library entry.
    for (const std::string& gav : {"org.lwjgl:lwjgl:" + forced, "org.lwjgl:lwjgl:" + forced + ":natives-linux",
                                   "org.lwjgl:lwjgl-glfw:" + forced + ":natives-linux"})
        EXPECT_NE(std::find(libs.begin(), libs.end(), gav), libs.end()) << gav;
    // Looks at each LWJGL library that was reported, so a module left at the version's own release
    // is caught even if it is not named above.
    for (const std::string& gav : libs) {
        if (!gav.starts_with("org.lwjgl:")) continue;
        EXPECT_NE(gav.find(":" + forced), std::string::npos) << gav;
    }
    // The usual Maven layout: dots of the group become folders, then artifact and version, and the
    // classifier ends the file name.
    EXPECT_TRUE(fs::exists(scratch_.main() / "libraries/org/lwjgl/lwjgl" / forced /
                           ("lwjgl-" + forced + "-natives-linux.jar")));
    test::GameRun run = expect_runs(game);
    EXPECT_NE(run.out.find("lwjgl-glfw-" + forced + ".jar"), std::string::npos);
}

TEST_F(MojInstall, FailuresOfThisLayerComeBeforeTheBaseInstallers) {
    struct Reset {
        // Runs on every way out, including the early return of a failed ASSERT, so the 404 below
        // cannot reach other tests on the shared server.
        ~Reset() { world_->reset(); }
    } reset;
    // The version document cannot be fetched: the download failure, not "version not found".
    const std::string url = member(version("27.0"), "url").string();
    // The fault wants a path, so the server's address is cut off the front of the URL. It hits
    // this one document; the later parts of the test use other versions.
    world_->faults(R"({"path": ")" + url.substr(world_->url().size()) + R"(", "status": 404})");
    Installer missing = scratch_.installer(Root::name("27.0"));
    Recorder r;
    auto failed = missing.install(r);
    ASSERT_FALSE(failed);
    // Errors are nested: this layer's error holds the base installer's, which in turn holds the
    // download failure.
    const auto* base_error = failed.error().get_if<base::Error>();
    ASSERT_TRUE(base_error) << test::describe(failed.error());
    const auto* download = base_error->get_if<base::Download>();
    ASSERT_TRUE(download) << test::describe(failed.error());
    EXPECT_EQ(std::get<download::EntryError>(download->batch.entries.at(0)).core.url, url);
    // 32 without a 33: the fetch was begun but not completed. As 5 is absent too, the base
    // installer never got to report the document as missing.
    EXPECT_EQ(r.versions, (std::vector<std::pair<int, std::string>>{{32, "27.0"}}));
    EXPECT_FALSE(r.saw(5));

    // A refused LWJGL version wins over an install that went on.
    Installer refused = scratch_.installer(Root::name("27.1"));
    refused.fix_lwjgl = "3.2.2";
    Recorder q;
    auto lwjgl = refused.install(q);
    ASSERT_FALSE(lwjgl);
    ASSERT_TRUE(lwjgl.error().get_if<LwjglFixNotFound>()) << test::describe(lwjgl.error());
    EXPECT_EQ(lwjgl.error().get_if<LwjglFixNotFound>()->version, "3.2.2");
    // The refusal ends the install before 10 is sent, the event that follows the library swap in
    // the authlib test.
    EXPECT_FALSE(q.saw(10));

    // Not in the manifest and not on disk.
    Installer unknown = scratch_.installer(Root::name("9.9-unknown"));
    Recorder u;
    auto none = unknown.install(u);
    ASSERT_FALSE(none);
    const auto* none_error = none.error().get_if<base::Error>();
    ASSERT_TRUE(none_error) << test::describe(none.error());
    const auto* not_found = none_error->get_if<base::VersionNotFound>();
    ASSERT_TRUE(not_found) << test::describe(none.error());
    EXPECT_EQ(not_found->version, "9.9-unknown");
    // A name that the manifest does not know causes no fetch, so the base installer's own "version
    // not found" comes through unchanged.
    EXPECT_TRUE(u.versions.empty());
}

}  // namespace
}  // namespace qls::moj

// The Fabric-family install against a local meta service: the loader's profile is fetched
// and written only when its metadata file is missing, a failure of this layer replaces the
// result of the install below, and the selectors and the version id are resolved first.
// The profiles inherit from a game version that is neither installed nor fetched, so each
// install stops right after the loader's version was loaded.
#include "fabric/installer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/version_metadata.hpp"
#include "base/version_writer.hpp"
#include "fabric/support.hpp"
#include "platform/scratch.hpp"

namespace qls::fabric {
namespace {

using qls::test::TestServer;
using namespace qls::fabric::test;
namespace fs = std::filesystem;

// Made of the prefix of the kind, the game version and the loader version, in that order; it names
// both the version directory and the file in it.
constexpr std::string_view id = "fabric-1.21.4-0.16.10";
constexpr std::string_view profile_path = "/v2/versions/loader/1.21.4/0.16.10/profile/json";
// The existence check and the loader list of one game use this same path, so a rule for it answers
// whichever of the two the install sends.
constexpr std::string_view check_path = "/v2/versions/loader/1.21.4";
// The id in here differs on purpose from the one above, with the loader ahead of the game, so a
// test can see that the installer replaced it.
constexpr std::string_view profile =
    R"({"id":"fabric-loader-0.16.10-1.21.4","inheritsFrom":"1.21.4","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})";

// The events this layer deals in, as text: tag, version texts, retry flag as received.
class Recorder final : public Handler {
public:
    // An event becomes one line, such as "41 1.21.4 0.16.10" for a FetchLoader; types without a
    // branch here are left out. The texts are copied, so the lines outlast the event.
    void on_event(const Event& event) override {
        const std::string tag = std::to_string(event_tag(event));
        if (const auto* e = std::get_if<base::LoadVersion>(&event)) seen.push_back(tag + " " + std::string(e->version));
        // The retry flag shows whether a layer above has supplied the version: it is set after the
        // profile was written and unset for the game version, which nobody supplies.
        if (const auto* e = std::get_if<base::NeedVersion>(&event))
            seen.push_back(tag + " " + std::string(e->version) + (e->retry ? " retry" : ""));
        if (const auto* e = std::get_if<base::LoadedVersion>(&event))
            seen.push_back(tag + " " + std::string(e->version));
        if (const auto* e = std::get_if<FetchLoader>(&event))
            seen.push_back(tag + " " + std::string(e->game_version) + " " + std::string(e->loader_version));
        if (const auto* e = std::get_if<FetchedLoader>(&event))
            seen.push_back(tag + " " + std::string(e->game_version) + " " + std::string(e->loader_version));
    }
    std::vector<std::string> seen;
};

// The server is shared by the suite, but each test gets its own main directory and its own setting
// of the service's address. The installer is given only a loader kind, so the environment variable
// is the way to lead it to the local server.
class FabricInstaller : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override {
        server_->reset();
        server_->control("/_ctl/log/clear");
        // The address goes in without /v2, unlike in the API tests, because the lookup by kind
        // adds that part itself.
        meta_url_.emplace("QLS_FABRIC_META_URL", server_->url());
        // mkdtemp writes the final name over the X characters in place, so it needs a string that
        // can be changed; the result is then kept as the directory.
        std::string tmpl = qls::test::temp_template("qls-fabric-XXXXXX");
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
    }
    void TearDown() override {
        meta_url_.reset();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Nothing of the game vendor is fetched or checked: every version is fetch-excluded.
    Installer installer(GameVersion game = GameVersion::named("1.21.4"),
                        LoaderVersion loader = LoaderVersion::named("0.16.10")) const {
        // The root starts as the latest release. Tests look at it afterwards: a name means the
        // install got as far as choosing a version, an unchanged release means that it stopped
        // earlier.
        moj::Installer mojang(moj::Root::release());
        mojang.base.set_main_dir(dir_);
        mojang.fetch_exclude = {moj::FetchExclude::all()};
        return Installer(std::move(mojang), std::move(game), std::move(loader), LoaderKind::Fabric);
    }
    fs::path version_file(std::string_view version) const {
        // The suffix is appended and not set with replace_extension, which would take the ".10" of
        // 0.16.10 for an extension and cut it off.
        return dir_ / "versions" / version / (std::string(version) + ".json");
    }
    static void serve(std::string_view path, std::string_view body) { server_->faults(rule(path, body)); }

    static TestServer* server_;
    // Optional so that the setting can be made in SetUp and ended in TearDown, and not with the
    // fixture's construction.
    std::optional<platform::test::ScopedEnv> meta_url_;
    fs::path dir_;
};
TestServer* FabricInstaller::server_ = nullptr;

// Gives the version that was not found, or null on success and for any other failure. The error is
// unwrapped in two steps, first to the base layer's error and then to its VersionNotFound. The
// pointer leads into the result passed in, so it must not outlive it.
const std::string* missing_version(const expected<base::Game, Error>& got) {
    if (got) return nullptr;
    const base::Error* b = base_of(got.error());
    const auto* missing = b ? b->get_if<base::VersionNotFound>() : nullptr;
    return missing ? &missing->version : nullptr;
}

TEST_F(FabricInstaller, AMissingVersionGetsTheProfileUnderItsOwnId) {
    serve(profile_path, profile);
    Installer fabric = installer();
    Recorder events;
    auto got = fabric.install(events);

    // The game version below is missing and passed on untouched; its failure is the result.
    ASSERT_TRUE(missing_version(got));
    EXPECT_EQ(*missing_version(got), "1.21.4");
    // The loader's version is looked up (4), its profile is asked for and received (41, 42), the
    // need is reported with retry set (5), and the second lookup loads it (6). Then the inherited
    // 1.21.4 is looked up and reported as needed without a retry, which ends the install.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"4 fabric-1.21.4-0.16.10", "41 1.21.4 0.16.10",
                                                     "42 1.21.4 0.16.10", "5 fabric-1.21.4-0.16.10 retry",
                                                     "6 fabric-1.21.4-0.16.10", "4 1.21.4", "5 1.21.4"}));
    // The install below is steered through its root, which now names the loader's version.
    ASSERT_TRUE(fabric.mojang.root.get_if<moj::Root::Name>());
    EXPECT_EQ(fabric.mojang.root.get_if<moj::Root::Name>()->id, id);
    // Both versions were named and the profile arrived, so neither a list nor the existence check
    // was requested.
    EXPECT_EQ(paths(*server_), std::vector<std::string>{std::string(profile_path)});

    int fd = ::open(version_file(id).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto written = base::deserialize_version_metadata_file(fd);
    ::close(fd);
    ASSERT_TRUE(written);
    // The file must carry the id it is stored under, not the "fabric-loader-0.16.10-1.21.4" the
    // service sent; the other fields are kept.
    EXPECT_EQ(written->id, id);
    EXPECT_EQ(written->inherits_from, "1.21.4");
    EXPECT_EQ(written->main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
}

TEST_F(FabricInstaller, AnExistingVersionIsUsedWithoutARequest) {
    base::VersionMetadata doc;
    doc.id = id;
    doc.inherits_from = "1.21.4";
    // The file is in place before the install starts, under the id the installer will work out for
    // itself.
    ASSERT_TRUE(base::write_version_metadata(version_file(id), doc));
    Installer fabric = installer();
    Recorder events;
    auto got = fabric.install(events);
    ASSERT_TRUE(missing_version(got));
    EXPECT_EQ(*missing_version(got), "1.21.4");
    // Without 41, 42 and 5 for the loader's version: it is found at the first lookup, so this
    // layer has nothing to do.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"4 fabric-1.21.4-0.16.10", "6 fabric-1.21.4-0.16.10",
                                                     "4 1.21.4", "5 1.21.4"}));
    EXPECT_TRUE(paths(*server_).empty());
}

TEST_F(FabricInstaller, AFailedProfileRequestIsTheResult) {
    // Each replaces the install's own failure (the loader's version not found); the
    // NeedVersion event of the loader's version is held back and nothing is written.
    struct Case {
        std::string name;
        std::string rules;          // the answers of the profile and the existence check
        // The number is the position of the alternative in the error's variant, compared with
        // index() below.
        int want;                   // 0 Internal, 2 GameVersionNotFound, 3 LoaderVersionNotFound
        std::string origin;         // of Internal
        std::vector<std::string> requested;
    };
    const std::string profile_404 = status_rule(profile_path, 404);
    // The order matters as the log is compared as a list: the existence check follows the profile
    // request.
    const std::vector<std::string> both = {std::string(profile_path), std::string(check_path)};
    // Only a 400 or 404 for the profile leads to the existence check; a 500 or an unreadable body
    // is reported at once. The check then decides: any body but "[]" means the game is known and
    // the loader is not, "[]" or a 404 means the game is unknown, and another failure is reported
    // as the check's own. Its body need not be a valid loader list, so [{"loader":1}] will do.
    for (const Case& c : {
             Case{"500", status_rule(profile_path, 500), 0,
                  "request version metadata for game 1.21.4 and loader 0.16.10", {std::string(profile_path)}},
             Case{"bad body", rule(profile_path, R"({"id":"x"} x)"), 0,
                  "request version metadata for game 1.21.4 and loader 0.16.10", {std::string(profile_path)}},
             Case{"unknown loader", "[" + profile_404 + "," + rule(check_path, R"([{"loader":1}])") + "]", 3, "", both},
             Case{"unknown game", "[" + profile_404 + "," + rule(check_path, "[]") + "]", 2, "", both},
             Case{"unknown game, 400", "[" + status_rule(profile_path, 400) + "," + status_rule(check_path, 404) + "]",
                  2, "", both},
             Case{"check fails", "[" + profile_404 + "," + status_rule(check_path, 500) + "]", 0,
                  "request if there are loader versions for game 1.21.4", both},
         }) {
        server_->reset();
        server_->control("/_ctl/log/clear");
        server_->faults(c.rules);
        Installer fabric = installer();
        Recorder events;
        auto got = fabric.install(events);
        ASSERT_FALSE(got) << c.name;
        // This has to be an assertion: the branches below read through get_if without testing for
        // null.
        ASSERT_EQ(got.error().value.index(), static_cast<std::size_t>(c.want)) << c.name;
        if (c.want == 0) {
            const base::Internal* internal = internal_of(got.error());
            ASSERT_TRUE(internal) << c.name;
            EXPECT_EQ(internal->origin, c.origin) << c.name;
            EXPECT_EQ(internal->error.kind(), ErrorKind::http) << c.name;
        } else if (c.want == 2) {
            EXPECT_EQ(got.error().get_if<GameVersionNotFound>()->game_version, "1.21.4");
        } else {
            const auto* e = got.error().get_if<LoaderVersionNotFound>();
            EXPECT_EQ(e->game_version, "1.21.4");
            EXPECT_EQ(e->loader_version, "0.16.10");
        }
        // The fetch was announced but never reported as done (no 42).
        EXPECT_EQ(events.seen, (std::vector<std::string>{"4 fabric-1.21.4-0.16.10", "41 1.21.4 0.16.10"})) << c.name;
        EXPECT_EQ(paths(*server_), c.requested) << c.name;
        EXPECT_FALSE(fs::exists(version_file(id))) << c.name;
    }
}

TEST_F(FabricInstaller, SelectorsAreResolvedThroughTheServicesLists) {
    serve("/v2/versions/game", R"([{"version":"25w02a","stable":false},{"version":"1.21.4","stable":true}])");
    // 0.17.0-beta.1 and 0.16.13 both come without a stable flag, yet only the latter is taken, so
    // the text of the version decides there. 0.16.14 looks stable but is marked false and passed
    // over as well.
    serve("/v2/versions/loader/1.21.4",
          R"([{"loader":{"separator":".","build":1,"maven":"a:b:0.17.0-beta.1","version":"0.17.0-beta.1"},
               "intermediary":{"maven":"a:i:1.21.4","version":"1.21.4"}},
              {"loader":{"separator":".","build":1,"maven":"a:b:0.16.14","version":"0.16.14","stable":false},
               "intermediary":{"maven":"a:i:1.21.4","version":"1.21.4"}},
              {"loader":{"separator":".","build":1,"maven":"a:b:0.16.13","version":"0.16.13"},
               "intermediary":{"maven":"a:i:1.21.4","version":"1.21.4"}}])");
    // The profile is served for 0.16.13 alone; any other choice of loader would get a 404 and fail
    // the install with a different error.
    serve("/v2/versions/loader/1.21.4/0.16.13/profile/json", profile);
    Installer fabric = installer(GameVersion::stable(), LoaderVersion::stable());
    Recorder events;
    auto got = fabric.install(events);
    ASSERT_TRUE(missing_version(got));
    ASSERT_TRUE(fabric.mojang.root.get_if<moj::Root::Name>());
    EXPECT_EQ(fabric.mojang.root.get_if<moj::Root::Name>()->id, "fabric-1.21.4-0.16.13");
    EXPECT_EQ(paths(*server_), (std::vector<std::string>{"/v2/versions/game", "/v2/versions/loader/1.21.4",
                                                         "/v2/versions/loader/1.21.4/0.16.13/profile/json"}));
    EXPECT_TRUE(fs::exists(version_file("fabric-1.21.4-0.16.13")));
}

TEST_F(FabricInstaller, SelectorsThatFindNothingEndTheInstallFirst) {
    struct Case {
        std::string name;
        GameVersion game;
        LoaderVersion loader;
        std::string rules;
        // Empty when the game selector itself found nothing; otherwise the game whose loader list
        // had no match.
        std::optional<std::string> game_version;  // of LatestVersionNotFound
        bool stable;
    };
    // A named game is not looked up in the game list. For 9.9 the loader list is therefore asked
    // directly, its 404 reads as an empty list, and the failure names 9.9.
    for (const Case& c : {
             Case{"no stable game", GameVersion::stable(), LoaderVersion::stable(),
                  rule("/v2/versions/game", R"([{"version":"25w02a","stable":false}])"), std::nullopt, true},
             Case{"no game", GameVersion::unstable(), LoaderVersion::stable(), rule("/v2/versions/game", "[]"),
                  std::nullopt, false},
             Case{"game not listed", GameVersion::named("9.9"), LoaderVersion::stable(), "[]", "9.9", true},
             Case{"no loader", GameVersion::named("1.21.4"), LoaderVersion::unstable(), rule(check_path, "[]"),
                  "1.21.4", false},
         }) {
        server_->reset();
        server_->faults(c.rules);
        Installer fabric = installer(c.game, c.loader);
        Recorder events;
        auto got = fabric.install(events);
        ASSERT_FALSE(got) << c.name;
        const auto* e = got.error().get_if<LatestVersionNotFound>();
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->game_version, c.game_version) << c.name;
        // The flag belongs to the selector that failed: in "no game" the game was unstable and the
        // loader stable, and the error says false.
        EXPECT_EQ(e->stable, c.stable) << c.name;
        EXPECT_TRUE(events.seen.empty()) << c.name;
        EXPECT_TRUE(fabric.mojang.root.get_if<moj::Root::Release>()) << c.name;  // left as the caller set it
    }

    // A list that cannot be fetched is not the same as one without a match: the result is the
    // request's own failure and not LatestVersionNotFound.
    server_->reset();
    server_->faults(status_rule("/v2/versions/game", 500));
    Installer fabric = installer(GameVersion::stable());
    Recorder events;
    auto got = fabric.install(events);
    ASSERT_FALSE(got);
    ASSERT_TRUE(internal_of(got.error()));
    EXPECT_EQ(internal_of(got.error())->origin, "request all game versions");
}

TEST_F(FabricInstaller, AVersionIdThatIsNoPlainNameIsRefusedBeforeAnyRequest) {
    struct Case {
        std::string game;
        std::string loader;
    };
    // Either half can spoil the id, since it becomes a directory and a file name: a slash would
    // add path components, and a zero byte would end the name early in a C call. The length of 3
    // is given because the literal would otherwise stop at that byte.
    for (const Case& c : {Case{"../../evil", "0.16.10"}, Case{"1.21.4", "a/b"}, Case{"1.21.4", std::string("x\0y", 3)}}) {
        server_->control("/_ctl/log/clear");
        Installer fabric = installer(GameVersion::named(c.game), LoaderVersion::named(c.loader));
        Recorder events;
        auto got = fabric.install(events);
        ASSERT_FALSE(got) << c.game << " " << c.loader;
        const base::Internal* internal = internal_of(got.error());
        ASSERT_TRUE(internal);
        // The refusal is an I/O error of kind invalid_input inside the wrapper, though no request
        // was sent and no event raised.
        EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);
        EXPECT_TRUE(events.seen.empty());
        EXPECT_TRUE(paths(*server_).empty());
        EXPECT_TRUE(fabric.mojang.root.get_if<moj::Root::Release>());
    }
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

}  // namespace
}  // namespace qls::fabric

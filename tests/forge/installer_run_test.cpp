// The whole install of a loader version: the first Mojang install finding the loader
// missing, the installer run over a small installer archive served locally (libraries
// extracted and downloaded, data values, real Java processors) and the second install;
// then the run's failures one by one. Game versions are local documents, so the game
// vendor is never asked.
#include "forge/installer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "forge_support.hpp"
#include "platform/child_process.hpp"
#include "platform/scratch.hpp"
#include "support/peak_memory.hpp"
#include "support/prerequisite.hpp"
#include "support/test_server.hpp"

namespace qls::forge {
namespace {

namespace fs = std::filesystem;

// Walks its arguments left to right. `--out`, `--need` and `--dep` each take the next argument as
// their value; words it does not know, such as `--task` and `PATCH`, match no case and are passed
// over. A missing `--need` file exits with 3, a `--dep` class that is not on the classpath ends
// `main` with an exception, and `--fail` writes different text to each stream and exits with 1.
constexpr std::string_view processor_source = R"(
import java.nio.file.*;
public class Proc {
    public static void main(String[] a) throws Exception {
        for (int i = 0; i < a.length; i++) {
            switch (a[i]) {
                case "--out": {
                    Path p = Paths.get(a[++i]);
                    Files.createDirectories(p.toAbsolutePath().getParent());
                    Files.write(p, "generated".getBytes());
                    break;
                }
                case "--need":
                    if (!Files.exists(Paths.get(a[++i]))) { System.err.print("missing " + a[i]); System.exit(3); }
                    break;
                case "--dep": Class.forName(a[++i]); break;
                case "--fail": System.out.print("to stdout"); System.err.print("to stderr"); System.exit(1);
            }
        }
    }
}
)";

constexpr std::string_view generated_sha1 = "67bd5810ec8162548419905bc9769ccf95fe3a1f";
constexpr std::string_view loader = "1.20.1-47.1.3";
// "forge-" and the loader version: the name of the installed version's folder and document under
// `versions`, and of the run's folder under TMPDIR.
constexpr std::string_view id = "forge-1.20.1-47.1.3";
// Relative to a Maven root and ending in a slash, so that it fits behind the server's "maven/",
// the archive's "maven/" and the main folder's "libraries/" alike.
const std::string forge_dir = "net/minecraftforge/forge/1.20.1-47.1.3/";
const std::string mcp_dir = "net/minecraft/client/1.20.1-20230612.114412/";

// Keeps what the events of an install tell, in order. Nothing is ever cleared, so a recorder
// handed to a second install holds both runs; tests that reuse one check it before they do.
struct Recorder final : Handler {
    std::vector<int> tags;  // download progress left out
    std::vector<InstallReason> reasons;
    std::vector<std::string> tasks;
    fs::path tmp_dir;
    void on_event(const Event& e) override {
        if (std::holds_alternative<base::DownloadProgress>(e)) return;
        tags.push_back(event_tag(e));
        if (const auto* i = std::get_if<Installing>(&e)) {
            reasons.push_back(i->reason);
            tmp_dir = i->tmp_dir;
        }
        // One entry for each processor that is started; "-" stands for one without a task name.
        if (const auto* p = std::get_if<InstallerProcessor>(&e)) tasks.emplace_back(p->task.value_or("-"));
    }
    // Drops the tags below 41, which leaves the installer's own steps. 41 opens a run, so a list
    // without it means that no installer ran.
    std::vector<int> forge_tags() const {
        std::vector<int> out;
        for (int t : tags)
            if (t >= 41) out.push_back(t);
        return out;
    }
    bool saw(int tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }
};

// Enough of an error to tell what failed.
std::string describe(const Error& e) {
    std::string text = "forge error " + std::to_string(e.tag());
    // Only some errors wrap a base error. Its variant index is printed in any case, and a detail
    // is added for the three kinds named here.
    if (const base::Error* b = e.base_error()) {
        text += ", base error " + std::to_string(b->value.index());
        if (const auto* i = b->get_if<base::Internal>()) text += ": " + i->origin + ": " + i->error.display();
        if (const auto* v = b->get_if<base::VersionNotFound>()) text += ": " + v->version;
        if (const auto* l = b->get_if<base::LibraryNotFound>()) text += ": " + l->gav.text();
    }
    return text;
}

// Runs `argv[0]` with the rest as its arguments, so `argv` must not be empty. A failure is
// recorded without ending the test: the caller still gets what was printed, or an empty string
// when the tool could not be run at all.
std::string run_tool(std::vector<std::string> argv) {
    platform::Command c;
    c.program = argv[0];
    c.args.assign(argv.begin() + 1, argv.end());
    auto r = platform::run_captured(std::move(c));
    if (!r || !r->status.success()) ADD_FAILURE() << argv[0] << ": " << (r ? r->err : r.error().display());
    return r ? r->out : std::string();
}

// Gives each test its own main folder, TMPDIR, cache and server, and points the installer at them
// through environment variables. A test serves an installer archive, runs
// `installer(...).install(...)` and looks at the recorded events and at the files left under
// `main()`. Installers made by one test share that folder, so a later one meets what an earlier
// one left.
class ForgeInstallerRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qls::test::have_jdk()) QLS_SKIP_FOR("no JDK (/usr/bin/java and /usr/bin/javac)");
        // The install makes its own folder in here, named after the version; one test puts a link
        // in that place beforehand.
        fs::create_directories(scratch / "tmp");
        env_.emplace_back("TMPDIR", (scratch / "tmp").string());
        env_.emplace_back("XDG_CACHE_HOME", (scratch / "cache").string());
        env_.emplace_back("QLS_FORGE_MAVEN_URL", server.url("/maven"));
        // Names under `.invalid` never resolve, so a download tried from the default library
        // address would fail. The address still shows up in documents the install writes.
        env_.emplace_back("QLS_LIBRARIES_URL", "http://libraries.invalid/");
        compile();
        game_version("1.20.1");
    }
    // The variables as they were, last set first.
    void TearDown() override {
        while (!env_.empty()) env_.pop_back();
    }

    // Proc.class and Dep.class, packed into the processor jar and its dependency.
    void compile() {
        const fs::path src = scratch / "src";
        test::write_file(src / "Proc.java", std::string(processor_source));
        test::write_file(src / "Dep.java", "public class Dep {}\n");
        run_tool({"/usr/bin/javac", "-d", (src / "out").string(), (src / "Proc.java").string(),
                  (src / "Dep.java").string()});
        // The main class is named only in this manifest. The dependency's jar gets no manifest,
        // which makes it usable on a classpath but not as a processor.
        processor_jar = test::archive_bytes({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Proc\r\n"},
                                             {"Proc.class", test::read_file(src / "out" / "Proc.class")}});
        dep_jar = test::archive_bytes({{"Dep.class", test::read_file(src / "out" / "Dep.class")}});
        // Written to disk only so that sha1sum can read it. The tool prints 40 hex digits, then
        // the file name; `substr` keeps the digits, and gives an empty string if the tool printed
        // nothing.
        test::write_file(scratch / "dep.jar", dep_jar);
        dep_sha1 = run_tool({"/usr/bin/sha1sum", (scratch / "dep.jar").string()}).substr(0, 40);
    }

    fs::path main() const { return scratch / "main"; }

    // A local game version whose client is an empty jar (the loader's version gets its copy).
    void game_version(const std::string& game) {
        server.put("client.jar", "");
        // The document lists no libraries or assets, so the client jar is the one file it asks
        // for. Its size of 0 agrees with the empty jar written below and with the one served.
        test::write_file(main() / "versions" / game / (game + ".json"),
                         R"({"id":")" + game + R"(","mainClass":"net.minecraft.client.main.Main",)" +
                             R"("downloads":{"client":{"url":")" + server.url("/client.jar") + R"(","size":0}}})");
        test::write_file(main() / "versions" / game / (game + ".jar"), "");
    }

    // Makes a new installer over the same main folder: state passes from one to the next only
    // through the disk. The Java program is fixed, and `fetch_exclude` starts with one entry, a
    // count the first test relies on.
    Installer installer(Version version, LoaderKind kind = LoaderKind::Forge) const {
        moj::Installer mojang(moj::Root::name(""));
        mojang.base.set_main_dir(main());
        mojang.base.jvm_policy = base::JvmPolicy::Static("/usr/bin/java");
        mojang.fetch_exclude.push_back(moj::FetchExclude::all());
        mojang.set_auth_offline_username("Steve");
        return Installer(std::move(version), std::move(mojang), kind);
    }

    // `extra` goes right behind the closing quote of the URL, so it must be empty or start with a
    // comma: `,"size":3` with the URL `u` gives `{"url":"u","size":3}`.
    std::string library(const std::string& name, const std::string& url, const std::string& extra = "") const {
        return R"({"name":")" + name + R"(","downloads":{"artifact":{"url":")" + url + "\"" + extra + "}}}";
    }

    // The first `test:proc:1` has an empty URL and comes out of the archive's `maven` folder;
    // `test:dep:1` is downloaded and has a size and a SHA-1 to be checked. The second
    // `test:proc:1` repeats a name with an address that cannot be reached, so an install that
    // tried to fetch it would fail. In the data, a value in single quotes is literal text, while
    // one starting with a slash names an archive entry to extract.
    std::string profile(const std::string& processors, const std::string& minecraft = "1.20.1") const {
        return R"({"spec":1,"minecraft":")" + minecraft + R"(","json":"/version.json",)"
               R"("path":"net.minecraftforge:forge:1.20.1-47.1.3:universal","libraries":[)" +
               library("test:proc:1", "") + "," +
               library("test:dep:1", server.url("/maven/test/dep/1/dep-1.jar"),
                       R"(,"size":)" + std::to_string(dep_jar.size()) + R"(,"sha1":")" + dep_sha1 + "\"") +
               "," + library("test:proc:1", "http://never.invalid/x.jar") +
               R"(],"data":{"MCP":{"client":"'20230612.114412'","server":""},)"
               R"("PATCH":{"client":"/data/client.lzma","server":"/data/server.lzma"},)"
               R"("SIDE":{"client":"'server'","server":"'server'"}},"processors":[)" +
               processors + "]}";
    }

    // The processors that make every generated file the completeness check looks for.
    std::string good_processors() const {
        // Five processors, of which three run on a client. The first is for the server only and
        // the fourth has an empty list of sides; both carry `--fail`, so running either would end
        // the install. In the arguments, `{MCP}` becomes its data value without the quotes, giving
        // `client-1.20.1-20230612.114412-srg.jar`, and a name in square brackets becomes that
        // artifact's path in the libraries folder. The outputs with an unknown key or a value that
        // is no SHA-1 must not make the install fail. `--task` as the last argument has no value,
        // hence no task name.
        return R"({"jar":"test:proc:1","sides":["server"],"args":["--fail"]},)"
               R"({"jar":"test:proc:1","classpath":["test:dep:1"],"args":["--task","PATCH","--dep","Dep",)"
               R"("--need","{PATCH}","--need","{MINECRAFT_JAR}","--need","{INSTALLER}","--need","{LIBRARY_DIR}",)"
               R"("--out","[net.minecraftforge:forge:1.20.1-47.1.3:client]"],)"
               R"("outputs":{"[net.minecraftforge:forge:1.20.1-47.1.3:client]":"'67bd5810ec8162548419905bc9769ccf95fe3a1f'",)"
               R"("{NOPE}":"'0'","{LIBRARY_DIR}/x":"'123'"}},)"
               R"({"jar":"test:proc:1","sides":["client","server"],)"
               R"("args":["--out","{LIBRARY_DIR}/)" + mcp_dir + R"(client-1.20.1-{MCP}-srg.jar","--task"]},)"
               R"({"jar":"test:proc:1","sides":[],"args":["--fail"]},)"
               R"({"jar":"test:proc:1","args":["--out","{LIBRARY_DIR}/)" + mcp_dir + R"(client-1.20.1-{MCP}-extra.jar"]})";
    }

    // The embedded document has the id `1.20.1-forge-47.1.3`, unlike the folder it is installed
    // to, so a test can see that the id is rewritten. The text after `--fml.mcpVersion` is the
    // same number as in `mcp_dir` and in the profile's `MCP` value.
    std::string archive(const std::string& profile_text) const {
        return test::archive_bytes({
            {"install_profile.json", profile_text},
            {"version.json", R"({"id":"1.20.1-forge-47.1.3","inheritsFrom":"1.20.1","mainClass":"cpw.Main",)"
                             R"("arguments":{"game":["--fml.mcpVersion","20230612.114412"]}})"},
            {"maven/" + forge_dir + "forge-1.20.1-47.1.3-universal.jar", "universal"},
            {"maven/test/proc/1/proc-1.jar", processor_jar},
            {"data/client.lzma", "patch"},
        });
    }

    // Puts the installer at the one address that belongs to `loader`, in place of any served
    // before. Tests of other loader versions have to put theirs themselves.
    void serve(const std::string& installer_bytes) const {
        server.put("maven/" + forge_dir + "forge-1.20.1-47.1.3-installer.jar", installer_bytes);
        server.put("maven/test/dep/1/dep-1.jar", dep_jar);
    }

    // Declared first and so destroyed last, when the server and the variables that point into it
    // are gone.
    test::Scratch scratch;
    // A deque builds its elements in place and never moves them as it grows, so the guards need be
    // neither copied nor moved; `pop_back` lets them go in reverse order.
    std::deque<platform::test::ScopedEnv> env_;
    qls::test::TestServer server;
    std::string processor_jar;
    std::string dep_jar;
    std::string dep_sha1;
};

// Follows one main folder through three states: empty, complete, and complete but for one
// generated file. The reason given for each run shows what the check found missing.
TEST_F(ForgeInstallerRun, ModernInstallRunsProcessorsAndIsCompleteAfterwards) {
    serve(archive(profile(good_processors())));
    // A dependency of the right size but other content: executed jars are checked by SHA-1.
    test::write_file(main() / "libraries/test/dep/1/dep-1.jar", std::string(dep_jar.size(), 'x'));

    Installer first = installer(Version::name(std::string(loader)));
    Recorder r;
    auto game = first.install(r);
    ASSERT_TRUE(game) << describe(game.error());
    EXPECT_EQ(game->main_class, "cpw.Main");
    EXPECT_EQ(r.reasons, std::vector<InstallReason>{InstallReason::missing_version_metadata});
    // 47 comes once for each processor that ran, three of the five listed, and 48 closes a run
    // that succeeded.
    EXPECT_EQ(r.forge_tags(), (std::vector<int>{41, 42, 43, 44, 45, 46, 47, 47, 47, 48}));
    EXPECT_EQ(r.tasks, (std::vector<std::string>{"PATCH", "-", "-"}));
    EXPECT_EQ(r.tmp_dir, scratch / "tmp" / id);
    struct stat st{};
    // `lstat` looks at the path itself, so a link would show as a link and not as the folder
    // behind it. The folder must be open to its owner only.
    ASSERT_EQ(::lstat(r.tmp_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(test::read_file(r.tmp_dir / "data/client.lzma"), "patch");
    EXPECT_EQ(test::read_file(main() / "libraries/test/dep/1/dep-1.jar"), dep_jar);
    EXPECT_EQ(test::read_file(main() / "libraries" / forge_dir / "forge-1.20.1-47.1.3-universal.jar"), "universal");
    // The document is stored under the installer's own id, not the `1.20.1-forge-47.1.3` it had in
    // the archive.
    const std::string written = test::read_file(main() / "versions" / id / (std::string(id) + ".json"));
    EXPECT_NE(written.find(R"("id":"forge-1.20.1-47.1.3")"), std::string::npos) << written;
    // `install` changes the `mojang` member: it adds one exclusion to the one set by `installer()`
    // and makes the loader's version the root. The second install below uses the same object, so
    // the count would reach 3 if the addition were repeated.
    ASSERT_EQ(first.mojang.fetch_exclude.size(), 2u);
    ASSERT_TRUE(first.mojang.root.get_if<moj::Root::Name>());
    EXPECT_EQ(first.mojang.root.get_if<moj::Root::Name>()->id, id);

    // Complete now: no installer run, no second exclusion.
    Recorder again;
    auto second = first.install(again);
    ASSERT_TRUE(second);
    EXPECT_FALSE(again.saw(41));
    EXPECT_EQ(first.mojang.fetch_exclude.size(), 2u);

    // A generated file gone: the installer runs again for it.
    fs::remove(main() / "libraries" / mcp_dir / "client-1.20.1-20230612.114412-srg.jar");
    Recorder rerun;
    // A new installer, so what it knows comes from the disk alone. The reason names the very file
    // that was removed, not the version document, which is still there.
    ASSERT_TRUE(installer(Version::name(std::string(loader))).install(rerun));
    EXPECT_EQ(rerun.reasons, std::vector<InstallReason>{InstallReason::missing_client_srg});
    EXPECT_TRUE(fs::exists(main() / "libraries" / mcp_dir / "client-1.20.1-20230612.114412-srg.jar"));
}

// Passes every event on to `recorder`; when the install finds the loader's version document
// missing, first lets `elsewhere` run to its end, as another launcher's run that finishes
// between this run's look and its taking of the lock.
class FinishedMeanwhile final : public Handler {
public:
    FinishedMeanwhile(Recorder& recorder, std::function<void()> elsewhere)
        : recorder_(recorder), elsewhere_(std::move(elsewhere)) {}
    // `std::exchange` empties `elsewhere_` before it runs, so it runs once however often the event
    // comes. The other install gets a thread of its own, and `join` holds this event back until it
    // is over; only then is the event recorded and the outer install allowed to go on.
    void on_event(const Event& e) override {
        const auto* need = std::get_if<base::NeedVersion>(&e);
        if (need && need->version == id && elsewhere_) std::thread(std::exchange(elsewhere_, {})).join();
        recorder_.on_event(e);
    }

private:
    Recorder& recorder_;
    std::function<void()> elsewhere_;
};

TEST_F(ForgeInstallerRun, AnInstallFinishedAfterTheLookIsNotRunAgain) {
    serve(archive(profile(good_processors())));
    Recorder elsewhere, here;
    bool finished = false;
    // The inner install uses another installer object and its own recorder but the same folders.
    // An ASSERT in this lambda would leave only the lambda, so the outcome is carried out in
    // `finished` and asserted by the test.
    FinishedMeanwhile handler(here, [&] {
        auto other = installer(Version::name(std::string(loader))).install(elsewhere);
        EXPECT_TRUE(other) << describe(other.error());
        finished = other.has_value();
    });
    auto game = installer(Version::name(std::string(loader))).install(handler);
    // Also shows that the handler met the event it waits for; without that, the checks below would
    // say nothing about two overlapping installs.
    ASSERT_TRUE(finished);
    EXPECT_EQ(elsewhere.reasons, std::vector<InstallReason>{InstallReason::missing_version_metadata});
    ASSERT_TRUE(game) << describe(game.error());
    EXPECT_EQ(game->main_class, "cpw.Main");
    // It looked again, found the other's install complete, and ran no installer over it.
    EXPECT_EQ(here.reasons, std::vector<InstallReason>{});
    EXPECT_TRUE(here.tasks.empty());
}

TEST_F(ForgeInstallerRun, StableSelectorTakesTheNewestLoaderOfTheRepository) {
    // Two versions fit the game 1.20.1, but `serve` offers the installer of 47.1.3 only, so
    // choosing 47.1.2 would end in an error.
    server.put("maven/net/minecraftforge/forge/maven-metadata.xml",
               "<metadata><versioning><versions><version>1.20.1-47.1.2</version><version>1.20.1-47.1.3</version>"
               "<version>1.19-41.0.1</version></versions></versioning></metadata>");
    serve(archive(profile(good_processors())));
    Recorder r;
    auto game = installer(Version::stable("1.20.1")).install(r);
    ASSERT_TRUE(game) << describe(game.error());
    EXPECT_TRUE(fs::exists(main() / "versions" / id / (std::string(id) + ".json")));

    // The list has nothing for 1.18. The error repeats what was asked for: the game version, and
    // that it was not the stable selector.
    auto none = installer(Version::unstable("1.18")).install(r);
    ASSERT_FALSE(none);
    const auto* latest = none.error().get_if<LatestVersionNotFound>();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->game_version, "1.18");
    EXPECT_FALSE(latest->stable);
}

// Five broken profiles, one after another in the same main folder. A failed run leaves no version
// document, so each install finds the loader missing again and runs the installer served at that
// moment.
TEST_F(ForgeInstallerRun, ProcessorFailuresEndTheRun) {
    // The second processor would leave a file `x` in the working directory; its absence shows that
    // the run stopped at the first failure.
    const std::string fail = R"({"jar":"test:proc:1","args":["--fail"]},{"jar":"test:proc:1","args":["--out","x"]})";
    // This processor succeeds and writes its file, but the content does not have the SHA-1 the
    // profile lists, so the error comes from the check made after it ran.
    const std::string bad_output =
        R"({"jar":"test:proc:1","args":["--out","{LIBRARY_DIR}/out.txt"],"outputs":{"{LIBRARY_DIR}/out.txt":"'0000000000000000000000000000000000000000'"}})";
    const std::string no_dep = R"({"jar":"test:proc:1","classpath":["test:absent:1"]})";
    const std::string no_jar = R"({"jar":"test:absent:1"})";
    const std::string no_main = R"({"jar":"test:dep:1"})";

    serve(archive(profile(fail)));
    Recorder r1;
    auto failed = installer(Version::name(std::string(loader))).install(r1);
    ASSERT_FALSE(failed);
    const auto* f = failed.error().get_if<InstallerProcessorFailed>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name.text(), "test:proc:1");
    ASSERT_TRUE(f->output);
    EXPECT_EQ(f->output->status, 1u);
    EXPECT_EQ(f->output->out, "to stdout");
    EXPECT_EQ(f->output->err, "to stderr");
    // One 47 and no 48: the failing processor was announced, and neither a second one nor the end
    // of the run followed.
    EXPECT_EQ(r1.forge_tags(), (std::vector<int>{41, 42, 43, 44, 45, 46, 47}));
    EXPECT_FALSE(fs::exists(main() / "versions" / id));
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));

    serve(archive(profile(bad_output)));
    auto invalid = installer(Version::name(std::string(loader))).install(r1);
    ASSERT_FALSE(invalid);
    const auto* i = invalid.error().get_if<InstallerProcessorInvalidOutput>();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->file.filename(), "out.txt");
    ASSERT_TRUE(i->expected);
    EXPECT_EQ(*i->expected, Sha1{});

    serve(archive(profile(no_dep)));
    Recorder r3;
    auto dep = installer(Version::name(std::string(loader))).install(r3);
    ASSERT_FALSE(dep);
    const auto* d = dep.error().get_if<InstallerProcessorDependencyNotFound>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dependency.text(), "test:absent:1");
    // The classpath is resolved before the processor is announced. This has to be checked here,
    // since `r3` is used again below.
    EXPECT_FALSE(r3.saw(47));

    serve(archive(profile(no_jar)));
    auto jar = installer(Version::name(std::string(loader))).install(r3);
    ASSERT_FALSE(jar);
    EXPECT_TRUE(jar.error().get_if<InstallerProcessorNotFound>());

    // `test:dep:1` is in the libraries folder, but its jar has no manifest to name a main class.
    serve(archive(profile(no_main)));
    auto main_class = installer(Version::name(std::string(loader))).install(r3);
    ASSERT_FALSE(main_class);
    EXPECT_TRUE(main_class.error().get_if<InstallerProcessorMainClassNotFound>());
}

TEST_F(ForgeInstallerRun, ArchiveAndProfileFailures) {
    // `events` shows how far the run got and `tag` how it ended. Both are needed: tag 0, an error
    // of the base layer, comes from an unreadable archive after 42 and from an unreadable profile
    // after 44.
    struct Case {
        std::string name;
        std::string installer;  // empty: not served
        std::string loader;
        int tag;                // of forge::Error
        std::vector<int> events;
    };
    game_version("1.12.2");
    const std::string modern = profile(good_processors());
    const std::vector<Case> cases = {
        {"no installer", "", std::string(loader), 2, {41, 42}},
        {"no profile", test::archive_bytes({{"version.json", "{}"}}), std::string(loader), 4, {41, 42, 43, 44}},
        {"another game version", archive(profile(good_processors(), "1.20")), std::string(loader), 5,
         {41, 42, 43, 44}},
        {"no version document", test::archive_bytes({{"install_profile.json", modern}}), std::string(loader), 6,
         {41, 42, 43, 44}},
        {"a data entry missing",
         test::archive_bytes({{"install_profile.json", modern},
                              {"version.json", R"({"id":"x","inheritsFrom":"1.20.1"})"},
                              {"maven/" + forge_dir + "forge-1.20.1-47.1.3-universal.jar", "u"},
                              {"maven/test/proc/1/proc-1.jar", processor_jar}}),
         std::string(loader), 7, {41, 42, 43, 44, 45, 46}},
        {"not an archive", "plain bytes", std::string(loader), 0, {41, 42}},
        // A legacy loader version reads the legacy format only, whatever the document holds.
        {"legacy format expected", archive(modern), "1.12.2-14.23.5.2847", 0, {41, 42, 43, 44}},
    };
    for (const Case& c : cases) {
        // Every case starts with no installer on the server, so "no installer" cannot find one
        // left by another case. The client jar and the dependency are then put back, which keeps
        // the installer the only cause of a failure.
        server.reset();
        fs::remove_all(server.root() / "maven");
        server.put("client.jar", "");
        // Takes the address from the version itself, as the legacy case has another one than
        // `serve` uses.
        auto t = install_target(LoaderKind::Forge, c.loader);
        ASSERT_TRUE(t);
        if (!c.installer.empty())
            server.put("maven/" + t->gav.with_classifier("installer")->url_path(), c.installer);
        server.put("maven/test/dep/1/dep-1.jar", dep_jar);
        Recorder r;
        auto result = installer(Version::name(c.loader)).install(r);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().tag(), c.tag) << c.name << ": " << describe(result.error());
        EXPECT_EQ(r.forge_tags(), c.events) << c.name;
        if (c.name == "no installer") {
            const auto* not_found = result.error().get_if<InstallerNotFound>();
            ASSERT_TRUE(not_found);
            EXPECT_EQ(not_found->version, c.loader);
        }
        if (c.name == "a data entry missing") {
            const auto* file_not_found = result.error().get_if<InstallerFileNotFound>();
            ASSERT_TRUE(file_not_found);
            // The profile writes `/data/client.lzma`; the entry is looked up and reported without
            // the leading slash.
            EXPECT_EQ(file_not_found->entry, "data/client.lzma");
        }
        if (c.name == "legacy format expected") {
            const base::Error* base_error = result.error().base_error();
            ASSERT_TRUE(base_error) << describe(result.error());
            const auto* internal = base_error->get_if<base::Internal>();
            ASSERT_TRUE(internal);
            // The origin names both the entry and the archive on disk, which tells a profile that
            // cannot be read from an archive that cannot be opened.
            EXPECT_EQ(internal->origin, "entry: install_profile.json, from: " + (r.tmp_dir / "installer.jar").string());
        }
        // The installer stays in the temporary folder after a failure.
        if (!c.installer.empty()) {
            EXPECT_TRUE(fs::exists(r.tmp_dir / "installer.jar")) << c.name;
        }
    }
}

TEST_F(ForgeInstallerRun, ADocumentOverTheCapIsItsReadErrorWithBoundedMemory) {
    struct Case {
        std::string entry;
        std::string installer;
    };
    std::vector<Case> cases;
    {
        // 100 MiB of one letter in a member that is kept: read whole it would take twice
        // that; deflated, a few hundred KiB.
        const std::string huge(std::size_t{100} << 20, 'a');
        // The first case puts the text in the profile's game version. The second has a sound
        // profile, so that the run gets as far as `version.json`.
        cases.push_back({"install_profile.json", archive(profile(good_processors(), huge))});
        cases.push_back({"version.json", test::archive_bytes({{"install_profile.json", profile(good_processors())},
                                                              {"version.json", R"({"id":")" + huge + R"("})"}})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Under 1 MiB, so neither serving nor downloading the archive can account for a large rise
        // in memory.
        ASSERT_LT(c.installer.size(), 1u << 20);
        serve(c.installer);
        Recorder r;
        // The peak is reset first and then read as the base line, so the difference is what this
        // install added. Otherwise the peak reached while building the archives would hide it.
        qls::test::reset_peak_memory();
        const long before = qls::test::peak_memory_kb();
        auto result = installer(Version::name(std::string(loader))).install(r);
        EXPECT_LT(qls::test::peak_memory_kb() - before, qls::test::memory_bound_kb(100 * 1024));
        ASSERT_FALSE(result);
        const base::Error* base_error = result.error().base_error();
        ASSERT_TRUE(base_error) << describe(result.error());
        const auto* internal = base_error->get_if<base::Internal>();
        ASSERT_TRUE(internal) << describe(result.error());
        EXPECT_EQ(internal->origin, "entry: " + c.entry + ", from: " + (r.tmp_dir / "installer.jar").string());
        EXPECT_NE(internal->error.display().find("larger than the 32 MiB a document may have"), std::string::npos)
            << internal->error.display();
    }
}

TEST_F(ForgeInstallerRun, ServerErrorForTheInstallerIsADownloadFailure) {
    serve(archive(profile(good_processors())));
    // The installer is there, but its address answers 500. A missing installer gives
    // `InstallerNotFound`; any other failure of the server must stay a download error, with the
    // address and the target file. The pattern leaves the other files alone.
    server.faults(R"({"pattern":"*-installer.jar","status":500})");
    Recorder r;
    auto result = installer(Version::name(std::string(loader))).install(r);
    ASSERT_FALSE(result);
    const base::Error* base_error = result.error().base_error();
    ASSERT_TRUE(base_error) << describe(result.error());
    const auto* download = base_error->get_if<base::Download>();
    ASSERT_TRUE(download);
    ASSERT_EQ(download->batch.entries.size(), 1u);
    // `std::get` throws if the entry is of another kind, which fails the test.
    const auto& failed = std::get<download::EntryError>(download->batch.entries[0]);
    EXPECT_EQ(failed.core.url, server.url("/maven/" + forge_dir + "forge-1.20.1-47.1.3-installer.jar"));
    EXPECT_EQ(failed.core.file, r.tmp_dir / "installer.jar");
}

// The older format holds the version document inside the profile, under `versionInfo`, and names
// the jar to copy in `filePath`. There is nothing to extract and no processor to run, so the
// events go from 44 straight to 48.
TEST_F(ForgeInstallerRun, LegacyProfileWritesTheEmbeddedDocumentAndTheUniversalJar) {
    game_version("1.7.10");
    const std::string v = "1.7.10-10.13.4.1614-1.7.10";
    const std::string legacy_id = "forge-" + v;
    const std::string profile_text =
        R"({"install":{"path":"net.minecraftforge:forge:)" + v + R"(","filePath":"forge-universal.jar","minecraft":"1.7.10"},)"
        R"("versionInfo":{"id":"1.7.10-Forge","mainClass":"net.minecraft.launchwrapper.Launch",)"
        R"("libraries":[{"name":"net.minecraftforge:forge:)" + v + R"("},{"name":"a:b:1","url":"http://keep.invalid/"}]}})";
    server.put("maven/net/minecraftforge/forge/" + v + "/forge-" + v + "-installer.jar",
               test::archive_bytes({{"install_profile.json", profile_text}, {"forge-universal.jar", "universal"}}));
    // The library's address cannot be reached, so the install succeeds only if it takes the file
    // already there.
    test::write_file(main() / "libraries/a/b/1/b-1.jar", "present");
    Recorder r;
    auto game = installer(Version::name(v)).install(r);
    ASSERT_TRUE(game) << describe(game.error());
    EXPECT_EQ(game->main_class, "net.minecraft.launchwrapper.Launch");
    EXPECT_EQ(r.forge_tags(), (std::vector<int>{41, 42, 43, 44, 48}));
    // The jar is stored under the name made from `path`, without a classifier, not under its name
    // in the archive.
    EXPECT_EQ(test::read_file(main() / "libraries/net/minecraftforge/forge" / v / ("forge-" + v + ".jar")),
              "universal");
    const std::string written = test::read_file(main() / "versions" / legacy_id / (legacy_id + ".json"));
    // The embedded document is changed in three ways: it gets the installer's id, it inherits from
    // the profile's game version, and a library without an address gets the default one. An
    // address already given is kept.
    EXPECT_NE(written.find(R"("id":")" + legacy_id + "\""), std::string::npos) << written;
    EXPECT_NE(written.find(R"("inheritsFrom":"1.7.10")"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("url":"http://libraries.invalid/")"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("url":"http://keep.invalid/")"), std::string::npos) << written;
}

// The run's folder must be a real one. With a link in its place the install stops after its first
// event, before it downloads anything, and writes nothing to the folder the link leads to.
TEST_F(ForgeInstallerRun, ATemporaryFolderThatIsALinkIsRefused) {
    serve(archive(profile(good_processors())));
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", scratch / "tmp" / id);
    Recorder r;
    auto result = installer(Version::name(std::string(loader))).install(r);
    ASSERT_FALSE(result);
    const base::Error* base_error = result.error().base_error();
    ASSERT_TRUE(base_error) << describe(result.error());
    const auto* internal = base_error->get_if<base::Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->error.io_kind(), IoKind::permission_denied);
    EXPECT_EQ(r.forge_tags(), std::vector<int>{41});
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

}  // namespace
}  // namespace qls::forge

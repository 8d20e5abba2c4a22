// The library step on small hierarchies: natives keys and ${arch}, de-duplication across
// the hierarchy, the download chosen for each library, the files checked or queued, the
// handler's changes at events 10 and 12 and the place of the client jar.
#include "base/libraries.hpp"

#include <gtest/gtest.h>

#include "base/hierarchy.hpp"
#include "install_steps_support.hpp"

namespace qls::base {
namespace {

using Lines = std::vector<std::string>;
using Paths = std::vector<std::filesystem::path>;

// Tests write version documents into a scratch installation, then run either the resolving part
// alone or the whole library step. `dir` must stay declared before `installer` and `jar`, because
// members are initialised in declaration order and both take their paths from it. `log` and
// `batch` are shared by all the step calls of one test, and nothing here empties them in between.
struct LibrariesStep : ::testing::Test {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    test::EventLog log;
    download::Batch batch;
    std::filesystem::path jar = dir / "client.jar";

    // Selects `root` in the installer and loads it with a log of its own, so the events of loading
    // stay out of `log` and the tests can compare its lines exactly. A failed load is recorded
    // without stopping the test, and an empty hierarchy goes on to the caller.
    Hierarchy hierarchy(const std::string& root) {
        installer.version = root;
        test::EventLog quiet;
        auto loaded = load_hierarchy(installer, quiet);
        if (!loaded) ADD_FAILURE() << test::origin_of(loaded.error());
        return loaded ? std::move(*loaded) : Hierarchy{};
    }
    // An error is recorded as a test failure and gives an empty list, so a test that expects an
    // empty list still fails on an error. Tests that expect an error call resolve_libraries
    // themselves.
    std::vector<LoadedLibrary> resolved(const std::string& root) {
        auto libraries = resolve_libraries(hierarchy(root), {});
        if (!libraries) ADD_FAILURE() << test::origin_of(libraries.error());
        return libraries ? std::move(*libraries) : std::vector<LoadedLibrary>{};
    }
    // Hands back the result unopened, so a test can look at the error as well as the files.
    expected<LibraryFiles, Error> step(const std::string& root) {
        return load_libraries(installer, log, hierarchy(root), {}, jar, batch);
    }
};

// Gives one member of a library object without that object's braces; the caller puts it after a
// comma. The texts are inserted unescaped, so a quote or backslash in them would break the JSON.
std::string artifact(const std::string& path, const std::string& url, int size) {
    return R"("downloads":{"artifact":{"path":")" + path + R"(","url":")" + url + R"(","size":)" +
           std::to_string(size) + "}}";
}

// Keeps the order of the list, so comparing the result checks order as well as content.
std::vector<std::string> names(const std::vector<LoadedLibrary>& libraries) {
    std::vector<std::string> out;
    for (const auto& l : libraries) out.push_back(l.gav.text());
    return out;
}

TEST_F(LibrariesStep, NativesKeysAndArch) {
    // The first library has natives keys but none for linux, so it is left out altogether and not
    // taken as a plain jar. In the second, ${arch} becomes 64, and the resulting natives-linux-64
    // is both the classifier of the coordinate and the key looked up under classifiers.
    test::write_version(installer, "v", R"("libraries":[
        {"name":"g:elsewhere:1","natives":{"windows":"natives-windows","osx":"natives-osx"}},
        {"name":"g:arch:1","natives":{"linux":"natives-linux-${arch}"},
         "downloads":{"classifiers":{"natives-linux-64":{"url":"https://h/arch.jar","size":3}}}},
        {"name":"g:plain:1","natives":{"linux":"natives-linux"}},
        {"name":"g:plain:1"}
    ])");
    const auto libraries = resolved("v");
    // Both g:plain:1 entries stay: the first gains a classifier from its natives key, so the two
    // are different libraries.
    EXPECT_EQ(names(libraries), (Lines{"g:arch:1:natives-linux-64", "g:plain:1:natives-linux", "g:plain:1"}));
    ASSERT_EQ(libraries.size(), 3u);
    EXPECT_TRUE(libraries[0].natives);
    ASSERT_TRUE(libraries[0].download);
    EXPECT_EQ(libraries[0].download->url, "https://h/arch.jar");
    EXPECT_FALSE(libraries[1].download);  // no classifier download, no url
    EXPECT_FALSE(libraries[2].natives);
}

TEST_F(LibrariesStep, AClassifierNoCoordinateCanHoldIsAnError) {
    // Only the first ${arch} is replaced; the second leaves "$" in the classifier.
    test::write_version(installer, "v", R"("libraries":[{"name":"g:a:1","natives":{"linux":"n-${arch}-${arch}"}}])");
    // Here the text becomes "n-64-${arch}". The error's origin is the name as the document has it,
    // without the classifier that could not be built.
    auto libraries = resolve_libraries(hierarchy("v"), {});
    ASSERT_FALSE(libraries);
    EXPECT_EQ(test::origin_of(libraries.error()), "g:a:1");
    EXPECT_EQ(test::source_of(libraries.error()).io_kind(), IoKind::invalid_data);

    // The same library left out by its rules is not looked at.
    test::write_version(installer, "w", R"("libraries":[{"name":"g:a:1","natives":{"linux":"n-${arch}-${arch}"},
        "rules":[{"action":"allow","os":{"name":"osx"}}]}])");
    // Rules must be applied before the classifier is built. With the order turned round, this
    // entry for another system would fail the whole list.
    EXPECT_TRUE(resolved("w").empty());
}

TEST_F(LibrariesStep, TheChildsLibraryWinsWhateverTheVersions) {
    test::write_version(installer, "child", R"("inheritsFrom":"parent","libraries":[{"name":"g.h:lib:2.0"}])");
    // Two entries are the same library when group, artifact, classifier and extension agree; the
    // version does not count. The child's 2.0 therefore removes the parent's plain 1.0, while the
    // natives and the zip stay. other:1.0 is ruled out for windows only and must not claim its
    // place, so other:0.9 is kept.
    test::write_version(installer, "parent", R"("libraries":[
        {"name":"g.h:lib:1.0"},
        {"name":"g.h:lib:1.0:natives-linux-64"},
        {"name":"g.h:lib:1.0@zip"},
        {"name":"g.h:other:1.0","rules":[{"action":"allow","os":{"name":"windows"}}]},
        {"name":"g.h:other:0.9"}
    ])");
    EXPECT_EQ(names(resolved("child")),
              (Lines{"g.h:lib:2.0", "g.h:lib:1.0:natives-linux-64", "g.h:lib:1.0@zip", "g.h:other:0.9"}));
}

TEST_F(LibrariesStep, TheDownloadOfEachLibrary) {
    // Four sources of a download: a repository address without and with its final slash, an
    // artifact beside such an address, and an artifact with an empty address.
    test::write_version(installer, "v", R"("libraries":[
        {"name":"g.h:a:1","url":"https://repo.example/maven"},
        {"name":"g.h:b:1","url":"https://repo.example/maven/"},
        {"name":"g.h:c:1","url":"https://ignored/",)" + artifact("c/c.jar", "https://h/c.jar", 7) + R"(},
        {"name":"g.h:d:1",)" + artifact("d/d.jar", "", 7) + R"(}
    ])");
    const auto libraries = resolved("v");
    ASSERT_EQ(libraries.size(), 4u);
    ASSERT_TRUE(libraries[0].download);
    // The dots of the group turn into folders, so g.h:a:1 becomes g/h/a/1/a-1.jar, joined to the
    // repository with exactly one slash.
    EXPECT_EQ(libraries[0].download->url, "https://repo.example/maven/g/h/a/1/a-1.jar");
    // A bare repository address tells neither size nor digest, and both must stay unset rather
    // than zero or empty.
    EXPECT_EQ(libraries[0].download->size, std::nullopt);
    EXPECT_EQ(libraries[0].download->sha1, std::nullopt);
    // The path is set only when the document states one; otherwise the file's place follows from
    // the coordinate.
    EXPECT_EQ(libraries[0].path, std::nullopt);
    EXPECT_EQ(libraries[1].download->url, "https://repo.example/maven/g/h/b/1/b-1.jar");
    // The artifact's address wins over the library's own `url`.
    EXPECT_EQ(libraries[2].download->url, "https://h/c.jar");
    EXPECT_EQ(libraries[2].path, std::filesystem::path("c/c.jar"));
    // An empty address names no download, but keeps the path.
    EXPECT_FALSE(libraries[3].download);
    EXPECT_EQ(libraries[3].path, std::filesystem::path("d/d.jar"));
}

TEST_F(LibrariesStep, FilesAreCheckedQueuedOrRequired) {
    // Four outcomes in one run: a file to fetch, a file already there, a file with no address, and
    // a natives jar without a stated path.
    test::write_version(installer, "v", R"("arguments":{"game":[]},"libraries":[
        {"name":"g:queued:1",)" + artifact("q/queued.jar", "https://h/q.jar", 5) + R"(},
        {"name":"g:present:1",)" + artifact("p/present.jar", "https://h/p.jar", 5) + R"(},
        {"name":"g:local:1",)" + artifact("l/local.jar", "", 5) + R"(},
        {"name":"g:nat:1","natives":{"linux":"natives-linux"},
         "downloads":{"classifiers":{"natives-linux":{"url":"https://h/n.jar","size":2}}}}
    ])");
    // Both files hold exactly the five bytes their entries announce, so neither is queued or
    // reported missing.
    test::write_file(installer.libraries_dir / "p" / "present.jar", "12345");
    test::write_file(installer.libraries_dir / "l" / "local.jar", "local");

    auto files = step("v");
    ASSERT_TRUE(files) << test::origin_of(files.error());
    const auto& lib = installer.libraries_dir;
    // Modern arguments: the client jar goes last.
    EXPECT_EQ(files->class_files, (Paths{lib / "q/queued.jar", lib / "p/present.jar", lib / "l/local.jar", jar}));
    // Natives are listed apart from the class files. This entry has no path, so its place is built
    // from the coordinate, with the classifier at the end of the file name.
    EXPECT_EQ(files->natives_files, (Paths{lib / "g/nat/1/nat-1-natives-linux.jar"}));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.entries()[0].url, "https://h/q.jar");
    EXPECT_EQ(batch.entries()[0].file, lib / "q/queued.jar");
    EXPECT_EQ(batch.entries()[0].size, 5u);
    EXPECT_EQ(batch.entries()[1].url, "https://h/n.jar");
    // The last two events count 3 class files, although the result has 4, because the client jar
    // is added after them.
    EXPECT_EQ(log.lines, (Lines{"LoadLibraries", "FilterLibraries 4", "LoadedLibraries 4", "FilterLibrariesFiles 3 1",
                                "LoadedLibrariesFiles 3 1"}));

    // Without a download the file must be a regular file.
    std::filesystem::remove(lib / "l" / "local.jar");
    // A directory of the same name exists at the path, so a check for mere existence would accept
    // it.
    std::filesystem::create_directories(lib / "l" / "local.jar");
    auto missing = step("v");
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().get_if<LibraryNotFound>());
    EXPECT_EQ(missing.error().get_if<LibraryNotFound>()->gav.text(), "g:local:1");
}

TEST_F(LibrariesStep, AnExistingFileIsComparedBySha1OnlyWhenStrict) {
    test::write_version(installer, "v", R"("libraries":[{"name":"g:a:1","downloads":{"artifact":{
        "url":"https://h/a.jar","size":5,"sha1":"8cb2237d0679ca88db6464eac60da96345513964"}}}])");
    // The length is right and the content wrong, so only the digest can tell the difference.
    test::write_file(installer.libraries_dir / "g/a/1/a-1.jar", "xxxxx");  // not "12345"
    ASSERT_TRUE(step("v"));
    EXPECT_TRUE(batch.empty());
    // The same file is now found wrong and queued. The step still succeeds, since there is an
    // address to fetch it from.
    installer.strict_libraries_check = true;
    ASSERT_TRUE(step("v"));
    EXPECT_EQ(batch.size(), 1u);
}

// A file that only a loader's installer writes (no address) is trusted only when it is
// whole by the document: a run that failed or was killed can leave it cut short.
TEST_F(LibrariesStep, AFileWithoutAddressIsCheckedAgainstTheDocument) {
    // Starts with a comma so that it can follow either the size or the address in the entries
    // below.
    const std::string sha1 = R"(,"sha1":"8cb2237d0679ca88db6464eac60da96345513964")";  // of "12345"
    // Size is compared in both modes and in both directions: 3 and 6 bytes are refused where 5 are
    // announced. The digest counts only under the strict check, and then also when no size is
    // given. With neither of them stated, a file of any length passes.
    const struct {
        std::string entry;  // the artifact's members after its path
        std::string content;
        bool strict;
        bool found;
    } cases[] = {
        {R"("url":"","size":5)" + sha1, "12345", false, true},
        {R"("url":"","size":5)" + sha1, "12345", true, true},
        {R"("url":"","size":5)" + sha1, "123", false, false},
        {R"("url":"","size":5)" + sha1, "123456", false, false},
        {R"("url":"","size":5)" + sha1, "xxxxx", false, true},  // the digest only under the strict check
        {R"("url":"","size":5)" + sha1, "xxxxx", true, false},
        {R"("url":"")" + sha1, "xxxxx", true, false},
        {R"("url":"")", "any length", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry + " " + c.content + (c.strict ? " strict" : ""));
        // The closing text ends the artifact, the downloads, the library and the list, in that
        // order.
        test::write_version(installer, "v", R"("libraries":[{"name":"g:made:1","downloads":{"artifact":{
            "path":"m/made.jar",)" + c.entry + "}}}]");
        test::write_file(installer.libraries_dir / "m" / "made.jar", c.content);
        installer.strict_libraries_check = c.strict;
        auto files = step("v");
        if (c.found) {
            EXPECT_TRUE(files);
        } else {
            ASSERT_FALSE(files);
            ASSERT_TRUE(files.error().get_if<LibraryNotFound>());
            EXPECT_EQ(files.error().get_if<LibraryNotFound>()->gav.text(), "g:made:1");
        }
        // With no address there is nothing to queue, even when the file is refused.
        EXPECT_TRUE(batch.empty());
        EXPECT_EQ(test::read_file(installer.libraries_dir / "m" / "made.jar"), c.content);  // never removed
    }
}

TEST_F(LibrariesStep, UnsafeExplicitPathsAreRefused) {
    // One climbs at once, one is absolute, one enters `a` and then climbs two levels, and one has
    // a drive prefix, which is refused on Linux too.
    for (const std::string bad : {"../escape.jar", "/etc/passwd", "a/../../b.jar", "C:/x.jar"}) {
        test::write_version(installer, "v", R"("libraries":[{"name":"g:a:1",)" + artifact(bad, "https://h/a", 1) + "}]");
        auto files = step("v");
        ASSERT_FALSE(files) << bad;
        EXPECT_TRUE(test::is_unsafe_path_error(files.error(), bad)) << bad << ": " << test::origin_of(files.error());
    }
    EXPECT_TRUE(batch.empty());
}

TEST_F(LibrariesStep, ALinkOnDiskLeadingOutOfTheLibrariesIsRefused) {
    // Safe as text, but the folder the download lands in lies outside once the link is followed.
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(installer.libraries_dir);
    // A relative target is read from the folder that holds the link, so this one reaches the
    // outside folder only while the libraries folder lies directly in `dir`.
    std::filesystem::create_directory_symlink("../outside", installer.libraries_dir / "x");
    std::filesystem::create_directories(installer.libraries_dir / "g");
    std::filesystem::create_directory_symlink("g", installer.libraries_dir / "in");
    // Order matters: the library behind the harmless link comes first, so its download is already
    // in the batch when the second one ends the step. The folder `y` does not exist yet, so the
    // check has to follow the part of the path that does.
    test::write_version(installer, "v", R"("libraries":[{"name":"g:in:1",)" +
                                            artifact("in/in.jar", "https://h/in", 1) + R"(},{"name":"g:a:1",)" +
                                            artifact("x/y/a.jar", "https://h/a", 1) + "}]");
    auto files = step("v");
    ASSERT_FALSE(files);
    EXPECT_TRUE(test::is_unsafe_path_error(files.error(), "x/y/a.jar"))
        << test::origin_of(files.error()) << ": " << test::source_of(files.error()).text();
    // The refusal comes before any folder is made, otherwise `y` would now be there.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
    // The in-tree link before it was taken.
    ASSERT_EQ(batch.size(), 1u);
    // The queued path keeps the link's name and is not rewritten to the folder behind it.
    EXPECT_EQ(batch.entries()[0].file, installer.libraries_dir / "in/in.jar");
}

TEST_F(LibrariesStep, TheHandlersChangesAreReadBack) {
    test::write_version(installer, "legacy", R"("minecraftArguments":"","libraries":[
        {"name":"g:keep:1","url":"https://h/"},{"name":"g:drop:1","url":"https://h/"}])");
    const std::filesystem::path extra = dir / "extra.jar";
    // The events give access to the step's own lists, so erasing or adding here changes what the
    // step goes on with.
    log.hook = [&](const Event& e) {
        if (auto* f = std::get_if<FilterLibraries>(&e)) std::erase_if(f->libraries, [](const LoadedLibrary& l) {
            return l.gav.artifact() == "drop";
        });
        // No file is ever written at `extra`, yet the step succeeds: paths added at this event are
        // not checked or queued.
        if (auto* f = std::get_if<FilterLibrariesFiles>(&e)) f->natives_files.push_back(extra);
        if (auto* f = std::get_if<LoadedLibrariesFiles>(&e)) {
            EXPECT_EQ(f->natives_files.size(), 1u);
            EXPECT_EQ(f->class_files.size(), 1u);  // the client jar joins after this event
        }
    };
    auto files = step("legacy");
    ASSERT_TRUE(files);
    // Legacy arguments only: the client jar goes first.
    EXPECT_EQ(files->class_files, (Paths{jar, installer.libraries_dir / "g/keep/1/keep-1.jar"}));
    EXPECT_EQ(files->natives_files, (Paths{extra}));
    // The dropped library leaves no download behind, because files are chosen after the handler
    // has had its turn.
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.entries()[0].url, "https://h/g/keep/1/keep-1.jar");
    // The line still says 2 since it is logged before the hook erases a library; the next event
    // reports the remaining 1.
    EXPECT_EQ(log.lines[1], "FilterLibraries 2");
    EXPECT_EQ(log.lines[2], "LoadedLibraries 1");
}

}  // namespace
}  // namespace qls::base

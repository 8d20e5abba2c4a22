// The version JSON writer: the written form member by member, round trips of real documents,
// and failures that leave an existing file as it was.
#include "base/version_writer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json.hpp"
#include "support/vendor_samples.hpp"

namespace {

using namespace qls::base;
namespace json = qls::json;
namespace fs = std::filesystem;

// Binary mode hands back the bytes untouched, and a file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison in the caller.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class VersionWriter : public testing::Test {
protected:
    // The process id and test name keep tests that run at the same time apart. A process id can
    // come round again after a run that died before TearDown, so leftovers are removed before the
    // directory is made.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qls-writer-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes `doc` and returns the file's bytes.
    std::string written(const VersionMetadata& doc) {
        // Nothing here creates the two directories above the file, so a pass also shows that the
        // writer makes missing parents itself.
        fs::path file = dir_ / "versions" / doc.id / (doc.id + ".json");
        auto r = write_version_metadata(file, doc);
        EXPECT_TRUE(r);
        return slurp(file);
    }

    // A parse failure is recorded without ending the test: the caller gets a default document and
    // goes on, so a failed comparison may follow the real message. The descriptor is closed before
    // the result is looked at, on both paths.
    VersionMetadata read_file(const fs::path& file) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto r = deserialize_version_metadata_file(fd);
        ::close(fd);
        if (!r) {
            ADD_FAILURE() << r.error().text();
            return {};
        }
        return std::move(*r);
    }

    // Files in `dir` (no temporaries may be left behind).
    static std::vector<std::string> names_in(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting lets callers compare with a literal
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
};

VersionMetadata with_id(std::string id) {
    VersionMetadata v;
    v.id = std::move(id);
    return v;
}

// `name` must be a coordinate that parses, because the result is dereferenced unchecked.
VersionLibrary library(const char* name) {
    VersionLibrary l;
    l.name = *qls::maven::Gav::parse(name);
    return l;
}

TEST_F(VersionWriter, RealDocumentsRoundTripCompactAndStable) {
    std::vector<fs::path> sources;
    // There is no filter on the directory, so whatever is put there has to be a version document.
    for (const auto& e : fs::directory_iterator(qls::test::vendor_samples() / "mojang/versions")) sources.push_back(e.path());
    sources.push_back(qls::test::vendor_samples() / "forge/version-1.21.1-52.1.9.json");
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        VersionMetadata doc = read_file(source);
        // The target is named after the id inside the document, not after the sample file, so the
        // id read first decides the path.
        const fs::path file = dir_ / "versions" / doc.id / (doc.id + ".json");
        ASSERT_TRUE(write_version_metadata(file, doc));
        const std::string bytes = slurp(file);
        EXPECT_EQ(read_file(file), doc);
        // Compact: exactly what the writer makes of the same content read untyped.
        auto untyped = json::from_text<json::Value>(bytes);
        ASSERT_TRUE(untyped);
        EXPECT_EQ(*json::to_string(*untyped), bytes);
        // back() needs a non-empty string, which the successful parse above guarantees, since
        // empty text is not JSON.
        EXPECT_NE(bytes.back(), '\n');
        // Stable: the document read back writes the same bytes.
        ASSERT_TRUE(write_version_metadata(file, read_file(file)));
        // In the second write the file is read back as an argument, so it is fully read and closed
        // before the writer starts to replace it.
        EXPECT_EQ(slurp(file), bytes);
        EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{doc.id + ".json"});
    }
}

// Three outcomes are told apart: an unset member of the document or of a library is left out, an
// unset member inside a nested record such as a download or rule becomes null, and an optional
// that is set but empty is written as {} or [].
TEST_F(VersionWriter, MembersLeftOutWrittenAsNullOrWrittenEmpty) {
    EXPECT_EQ(written(with_id("1.0")), R"({"id":"1.0"})");

    VersionMetadata zeros = with_id("z");
    // Zero is a value, not an absence: both numbers appear as 0 here, while the document above,
    // which never sets them, has neither member.
    zeros.minimum_launcher_version = 0;
    zeros.compliance_level = 0;
    // emplace() sets the optional with nothing in it, so the object itself is written but its
    // empty lists are not, giving "arguments":{}.
    zeros.arguments.emplace();
    zeros.java_version = VersionJavaVersion{std::nullopt, 8};
    EXPECT_EQ(written(zeros),
              R"({"id":"z","minimumLauncherVersion":0,"javaVersion":{"component":null,"majorVersion":8},)"
              R"("complianceLevel":0,"arguments":{}})");

    VersionMetadata libs = with_id("l");
    // The explicit jar extension is dropped on output: "g:a:1@jar" is written as "g:a:1".
    libs.libraries.push_back(library("g:a:1@jar"));
    VersionLibrary artifact = library("g:b:1");
    artifact.downloads.artifact = VersionLibraryDownload{std::nullopt, FileDownload{"u", std::nullopt, std::nullopt}};
    // Both are set but empty and come out as "natives":{} and "rules":[]; the library before
    // leaves them unset and has neither member. Natives are written first although rules are set
    // first here, so the order is the writer's own.
    artifact.rules.emplace();
    artifact.natives.emplace();
    libs.libraries.push_back(artifact);
    VersionLibrary ruled = library("g:c:1");
    // A default Rule is written out in full: action "allow", an os object with three nulls and
    // empty features.
    ruled.rules = std::vector<Rule>{Rule{}, Rule{RuleAction::disallow, RuleOs{"osx", std::nullopt, std::nullopt}, {}}};
    ruled.url = "https://maven.example/";
    libs.libraries.push_back(ruled);
    EXPECT_EQ(written(libs),
              R"({"id":"l","libraries":[{"name":"g:a:1"},)"
              R"({"name":"g:b:1","downloads":{"artifact":{"path":null,"url":"u","size":null,"sha1":null}},"natives":{},"rules":[]},)"
              R"({"name":"g:c:1","rules":[{"action":"allow","os":{"name":null,"arch":null,"version":null},"features":{}},)"
              R"({"action":"disallow","os":{"name":"osx","arch":null,"version":null},"features":{}}],"url":"https://maven.example/"}]})");

    VersionMetadata args = with_id("a");
    args.arguments.emplace();
    args.arguments->jvm.push_back(std::string("-X"));
    // A list of one stays a list, ["--one"], and is not folded into a plain string. Its unset
    // rules become null, whereas the empty rule list of the next argument stays [].
    args.arguments->jvm.push_back(VersionConditionalArgument{std::vector<std::string>{"--one"}, std::nullopt});
    args.arguments->jvm.push_back(VersionConditionalArgument{std::string("s"), std::vector<Rule>{}});
    EXPECT_EQ(written(args), R"({"id":"a","arguments":{"jvm":["-X",{"value":["--one"],"rules":null},{"value":"s","rules":[]}]}})");

    VersionMetadata rest = with_id("r");
    rest.type = VersionType::old_beta;
    // The fraction .5 is padded to .500 and the offset -0500 gains its colon. In the next line all
    // six digits of .123456 are kept and a zero offset turns into Z.
    rest.time = *qls::parse_date_time_lenient("2021-06-01T10:00:00.5-0500");
    rest.release_time = *qls::parse_date_time_lenient("2021-06-01T10:00:00.123456+00:00");
    // The download inside the index is flattened: its url, size and sha1 follow totalSize directly
    // instead of sitting in an object of their own. The logging file below is written the same
    // way.
    rest.asset_index = VersionAssetIndex{"19", 5, FileDownload{"i", 7u, std::nullopt}};
    // The digest is given in mixed case and has to come out in lower case.
    rest.downloads["client"] = FileDownload{"c", std::nullopt, *json::parse_sha1_hex("0123456789ABCDEFabcdef0123456789abcdef01")};
    rest.logging["client"] = VersionLogging{VersionLoggingType::log4j2_xml, "-D${path}", VersionLoggingFile{"c.xml", {"u", {}, {}}}};
    rest.main_class = "a\x01\tb/\xC3\xA9\"\\";
    EXPECT_EQ(written(rest),
              R"({"id":"r","type":"old_beta","time":"2021-06-01T10:00:00.500-05:00","releaseTime":"2021-06-01T10:00:00.123456Z",)"
              R"("assetIndex":{"id":"19","totalSize":5,"url":"i","size":7,"sha1":null},)"
              R"("downloads":{"client":{"url":"c","size":null,"sha1":"0123456789abcdefabcdef0123456789abcdef01"}},)"
              R"("mainClass":"a\u0001\tb/)" "\xC3\xA9" R"(\"\\",)"
              R"("logging":{"client":{"type":"log4j2-xml","argument":"-D${path}","file":{"id":"c.xml","url":"u","size":null,"sha1":null}}}})");
}

// The new document is 10 bytes against 20000 old ones, so writing over the old file without
// cutting it off would leave a tail of x behind.
TEST_F(VersionWriter, ReplacesALongerFileWhole) {
    const fs::path file = dir_ / "v" / "v.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << std::string(20000, 'x');
    ASSERT_TRUE(write_version_metadata(file, with_id("v")));
    EXPECT_EQ(slurp(file), R"({"id":"v"})");
}

TEST_F(VersionWriter, FileNamesUpToTheLongestAllowedAreWritten) {
    // Ids become file names: one of 250 bytes is legal, so its temporary file must be too.
    for (std::size_t length : {200u, 250u}) {
        // The five bytes taken off are those of ".json", so `length` is the whole file name. At
        // 250 bytes, a file system limit of 255 leaves only five more for a temporary name derived
        // from it.
        const std::string id(length - 5, 'a');
        const fs::path file = dir_ / (id + ".json");
        ASSERT_TRUE(write_version_metadata(file, with_id("long"))) << length;
        EXPECT_EQ(slurp(file), R"({"id":"long"})");
    }
    // Exactly the two documents remain, so neither write left a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(VersionWriter, FailuresNameTheirOriginAndKeepTheOldFile) {
    // The parent cannot be created: a file stands where a directory must go.
    std::ofstream(dir_ / "plain") << "x";
    auto no_parent = write_version_metadata(dir_ / "plain" / "v" / "v.json", with_id("v"));
    ASSERT_FALSE(no_parent);
    const Internal* internal = no_parent.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    // The origin is the directory that could not be made, not the file that was asked for.
    EXPECT_EQ(internal->origin, (dir_ / "plain" / "v").string());
    EXPECT_EQ(internal->error.kind(), qls::ErrorKind::io);

    // The file cannot be put in place: a directory has its name.
    fs::create_directories(dir_ / "taken.json");
    auto taken = write_version_metadata(dir_ / "taken.json", with_id("v"));
    ASSERT_FALSE(taken);
    const auto* taken_internal = taken.error().get_if<Internal>();
    ASSERT_TRUE(taken_internal);
    // The parent exists this time, so the origin is the target file itself.
    EXPECT_EQ(taken_internal->origin, (dir_ / "taken.json").string());
    EXPECT_EQ(taken_internal->error.kind(), qls::ErrorKind::io);

    // A library path that is not UTF-8, at the path of that library member.
    const fs::path file = dir_ / "v.json";
    // This content has to survive both failed writes below and is compared at the end.
    std::ofstream(file) << R"({"id":"old"})";
    VersionMetadata doc = with_id("v");
    doc.libraries = {library("g:a:1"), library("g:b:1"), library("g:c:1")};
    // The byte 0xFF never occurs in valid UTF-8. The bad path sits in the last of three libraries,
    // so the reported index 2 shows that the failing element is named, counted from zero.
    doc.libraries[2].downloads.artifact = VersionLibraryDownload{fs::path("a\xFF.jar"), FileDownload{"u", {}, {}}};
    auto bad_path = write_version_metadata(file, doc);
    ASSERT_FALSE(bad_path);
    const auto* bad_internal = bad_path.error().get_if<Internal>();
    ASSERT_TRUE(bad_internal);
    EXPECT_EQ(bad_internal->origin, file.string());
    EXPECT_EQ(bad_internal->error.display(),
              "libraries[2].downloads.artifact: path contains invalid UTF-8 characters");
    // With the artifact gone, the classifier of the first library is the only bad path left in the
    // document.
    doc.libraries[2].downloads.artifact.reset();
    doc.libraries[0].downloads.classifiers["natives-linux"] =
        VersionLibraryDownload{fs::path("b\xFF.jar"), FileDownload{"u", {}, {}}};
    auto bad_classifier = write_version_metadata(file, doc);
    ASSERT_FALSE(bad_classifier);
    const auto* classifier_internal = bad_classifier.error().get_if<Internal>();
    ASSERT_TRUE(classifier_internal);
    // The position ends at the path member here, whereas for the artifact above it ends at the
    // object that holds the path.
    EXPECT_EQ(classifier_internal->error.json_path(), "libraries[0].downloads.classifiers.natives-linux.path");

    EXPECT_EQ(slurp(file), R"({"id":"old"})");
    // "plain" and "taken.json" are the obstacles set up above; a further name would be a temporary
    // file left by a failed write.
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"plain", "taken.json", "v.json"}));
}

// Runs the writer in a child whose files may not grow past `limit` bytes, so that a write fails
// as on a full disk; returns "<origin>|<kind>|<json path>|<display>".
std::string write_limited(const fs::path& file, const VersionMetadata& doc, rlim_t limit) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // By default SIGXFSZ kills a process that passes the limit; with the signal ignored, the
        // write returns an error that the writer can report. The limit applies to regular files
        // only, so the report still gets through the pipe.
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        auto r = write_version_metadata(file, doc);
        std::string out = "success";
        if (!r) {
            const Internal& in = *r.error().get_if<Internal>();
            out = in.origin + "|" + std::to_string(static_cast<int>(in.error.kind())) + "|" +
                  in.error.json_path().value_or("") + "|" + in.error.display();
        }
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // End of file arrives only when every write end is closed, so the parent closes its own copy
    // first. Draining the pipe before waitpid keeps a child with a long report from blocking
    // forever. A child that dies early yields an empty string.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

TEST_F(VersionWriter, AFailedWriteIsReportedAndTheOldFileStays) {
    const fs::path file = dir_ / "v.json";
    const std::string old = R"({"id":"old","mainClass":")" + std::string(3000, 'm') + "\"}";
    std::ofstream(file) << old;

    // Smaller than the buffer: only the final write fails.
    std::string small = write_limited(file, with_id("v"), 4);
    // The document has 10 bytes and the limit is 4. The failure belongs to no member, so the path
    // between the second and third bar is empty. 27 is the number of EFBIG on Linux.
    EXPECT_EQ(small, file.string() + "|0||File too large (os error 27)");

    // Larger than the buffer: a write fails while the document is produced.
    VersionMetadata big = with_id("v");
    // Each library takes about 35 bytes, so the document comes to roughly 14,000.
    for (int i = 0; i < 400; ++i) big.libraries.push_back(library("org.example:library:1.0"));
    std::string mid = write_limited(file, big, 100);
    // The index is left open because it depends on how much is buffered before the first write.
    // The kind is 2 instead of 0: this failure carries a position in the document.
    EXPECT_TRUE(mid.starts_with(file.string() + "|2|libraries[")) << mid;
    EXPECT_TRUE(mid.ends_with(": File too large (os error 27)")) << mid;

    // These two checks must come before the last run, which does replace the old file.
    EXPECT_EQ(slurp(file), old);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"v.json"});
    // The same child without a limit succeeds, which shows that the limit, not the fork or the
    // document, caused the failure above.
    EXPECT_EQ(write_limited(file, big, RLIM_INFINITY), "success");
    EXPECT_EQ(read_file(file), big);
}

}  // namespace

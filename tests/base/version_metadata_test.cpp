// Whole version documents: the vendor's real documents in every reader kind (and from a real
// archive entry), the top-level record's forms and failures, and a document read as a member
// of an enclosing record.
#include "base/version_metadata.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/entry_stream.hpp"
#include "json/json.hpp"
#include "platform/scratch.hpp"
#include "read_kinds.hpp"
#include "zip/archive.hpp"
#include "zip/zip_builder.hpp"
#include "support/vendor_samples.hpp"

namespace {

using namespace qls::base;
namespace json = qls::json;
namespace fs = std::filesystem;
using read_kinds::fails;
using read_kinds::read_all;

// Opened in binary so that the bytes arrive unchanged. A file that cannot be opened yields an
// empty string, which then shows up as a failed read in the calling test.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> vendor_versions() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(qls::test::vendor_samples() / "mojang/versions")) out.push_back(e.path());
    // Directory iteration has no fixed order, so sorting makes the tests run through the documents
    // in the same order each time.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(VersionMetadata, VendorDocumentsReadAlikeInEveryKind) {
    auto paths = vendor_versions();
    // The exact count keeps the loop from passing without checking anything when the directory is
    // empty or incomplete. It has to change whenever a sample is added there.
    ASSERT_EQ(paths.size(), 9u);
    for (const fs::path& p : paths) {
        SCOPED_TRACE(p.filename().string());
        const std::string doc = slurp(p);
        auto v = read_all<VersionMetadata>(doc);
        ASSERT_TRUE(v);
        // Each sample is named after its id, which ties the value read to the file it came from.
        EXPECT_EQ(v->id + ".json", p.filename().string());
        EXPECT_TRUE(v->main_class);
        // An empty library list is tolerated for one id only; for the other documents it means
        // that the libraries were lost in reading.
        EXPECT_FALSE(v->libraries.empty() && v->id != "rd-132211");
        EXPECT_TRUE(v->downloads.count("client"));
        EXPECT_TRUE(v->asset_index);
        // Documents carry their arguments either as one string or as a structured list, and each
        // must have at least one of the two.
        EXPECT_TRUE(v->arguments || v->minecraft_arguments);
    }
}

TEST(VersionMetadata, ARecentDocumentHoldsWhatTheInstallerNeeds) {
    auto v = read_all<VersionMetadata>(slurp(qls::test::vendor_samples() / "mojang/versions/1.21.4.json"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, VersionType::release);
    // Both members are compared at once, so a wrong component or a wrong major version fails here.
    EXPECT_EQ(v->java_version, (VersionJavaVersion{"java-runtime-delta", 21}));
    EXPECT_EQ(v->asset_index->id, "19");
    EXPECT_EQ(v->assets, "19");
    EXPECT_EQ(v->main_class, "net.minecraft.client.main.Main");
    ASSERT_TRUE(v->time);
    EXPECT_EQ(v->time->year, 2024);
    const VersionLibrary& first = v->libraries.front();
    EXPECT_EQ(first.name.text(), "ca.weblite:java-objc-bridge:1.1");
    ASSERT_TRUE(first.downloads.artifact);
    EXPECT_EQ(first.downloads.artifact->path, fs::path("ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar"));
    // The artifact keeps its path beside the nested download record, which holds the size.
    EXPECT_EQ(first.downloads.artifact->download.size, 1330045u);
    ASSERT_TRUE(first.rules);
    EXPECT_EQ(first.rules->front().os.name, "osx");
    const VersionLogging& log = v->logging.at("client");
    EXPECT_EQ(log.argument, "-Dlog4j.configurationFile=${path}");
    EXPECT_EQ(log.file.id, "client-1.21.2.xml");
    // The last game argument must be the conditional form. std::get throws if it is a plain
    // string, which fails the test.
    const auto& last = std::get<VersionConditionalArgument>(v->arguments->game.back());
    // A value may be one string or a list. Here it is a list of two, and the placeholder is kept
    // as written, not filled in.
    EXPECT_EQ(last.value, (SingleOrVec{std::vector<std::string>{"--quickPlayRealms", "${quickPlayRealms}"}}));
    EXPECT_EQ(last.rules->front().features, (RuleFeatures{{"is_quick_play_realms", true}}));
}

TEST(VersionMetadata, ReadsFromARealArchiveEntry) {
    const std::string doc = slurp(qls::test::vendor_samples() / "mojang/versions/1.16.5.json");
    const qls::platform::test::ScratchDir scratch;  // removed on every way out of the test
    const fs::path zip = scratch / "version.jar";
    {
        // Three entries cover three outcomes: a whole document, one cut after 5000 bytes whose
        // checksum fits its data, and the same cut text with a checksum that does not.
        qls::zip::testing::BuildEntry whole, broken, corrupt;
        whole.name = "version.json";
        whole.data = doc;
        broken.name = "broken.json";
        broken.data = doc.substr(0, 5000);
        corrupt.name = "corrupt.json";
        corrupt.data = doc.substr(0, 5000);
        // Sets the stored checksum by hand, so the data no longer agrees with it. The text equals
        // that of the broken entry, hence any difference in the error comes from the checksum.
        corrupt.crc = 1;
        auto built = qls::zip::testing::build_zip({whole, broken, corrupt});
        // The stream is a temporary and is closed at the end of this statement, so the archive is
        // fully written before it is opened below.
        std::ofstream(zip, std::ios::binary) << built.bytes;
    }
    auto archive = qls::zip::Archive::open(zip);
    ASSERT_TRUE(archive);
    auto entry = archive->open_entry("version.json");
    ASSERT_TRUE(entry);
    auto boxed = deserialize_boxed_version_metadata_zip(*entry);
    ASSERT_TRUE(boxed) << boxed.error().text();
    auto sliced = deserialize_version_metadata_slice(doc);
    ASSERT_TRUE(sliced);
    // The first star opens the result and the second the box. Reading through the archive must
    // give the same value as reading the text directly.
    EXPECT_EQ(**boxed, *sliced);

    auto cut = archive->open_entry("broken.json");
    ASSERT_TRUE(cut);
    auto failed = deserialize_version_metadata_zip(*cut);
    ASSERT_FALSE(failed);
    // The entry itself is intact and merely ends too early, so the failure is one of the
    // document's syntax.
    EXPECT_TRUE(failed.error().error().message().starts_with("EOF while parsing")) << failed.error().text();

    // A damaged entry is a failure of the byte source, not a broken document. (Its check comes
    // at the end of the entry's data, which a whole document never asks for.)
    auto bad_crc = archive->open_entry("corrupt.json");
    ASSERT_TRUE(bad_crc);
    // The text stops in mid-document, so the reader asks for more data and reaches the end of the
    // entry, where the checksum is compared. The source's error then takes precedence over the
    // unexpected end.
    auto damaged = deserialize_version_metadata_zip(*bad_crc);
    ASSERT_FALSE(damaged);
    ASSERT_TRUE(damaged.error().is_io());
    ASSERT_TRUE(damaged.error().error().io_error());
    // The archive's own error is kept inside the reading error, so a caller can tell a damaged
    // archive from a broken document.
    EXPECT_EQ(damaged.error().error().io_error()->kind(), qls::ErrorKind::zip);
}

// The id is the only required member. The document must equal a default record with just the id
// set, which checks the defaults of all the other members at once.
TEST(VersionMetadata, OnlyAnIdIsComplete) {
    auto v = read_all<VersionMetadata>(R"({"id":"1.0"})");
    ASSERT_TRUE(v);
    VersionMetadata only_id;
    only_id.id = "1.0";
    EXPECT_EQ(*v, only_id);
    auto nulls = read_all<VersionMetadata>(
        R"({"id":"1.0","type":null,"time":null,"releaseTime":null,"inheritsFrom":null,"minimumLauncherVersion":null,)"
        R"("javaVersion":null,"assetIndex":null,"assets":null,"complianceLevel":null,"mainClass":null,)"
        R"("minecraftArguments":null,"arguments":null,"ID":5,"mainclass":[{}]})");
    // Null counts as absent for every optional member listed. Member names are case-sensitive, so
    // `ID` and `mainclass` are unknown and skipped, whatever type their values have.
    EXPECT_EQ(nulls, v);
}

TEST(VersionMetadata, MemberForms) {
    // As with a rule's action, the type may be written as a one-key map holding null. An empty id
    // is accepted here and in the next rows.
    EXPECT_EQ(read_all<VersionMetadata>(R"({"id":"","type":{"old_alpha":null}})")->type, VersionType::old_alpha);
    EXPECT_EQ(read_all<VersionMetadata>(R"({"id":"","javaVersion":{"majorVersion":17}})")->java_version,
              (VersionJavaVersion{std::nullopt, 17}));
    // The array form is positional, component first and major version second, and null stands for
    // the absent component.
    EXPECT_EQ(read_all<VersionMetadata>(R"({"id":"","javaVersion":[null,8]})")->java_version,
              (VersionJavaVersion{std::nullopt, 8}));
    // Values are not judged while reading: a document may name itself as its parent, and the main
    // class may be any string.
    EXPECT_EQ(read_all<VersionMetadata>(R"({"id":"x","inheritsFrom":"x","mainClass":"not a class"})")->inherits_from,
              "x");

    // The array form: 15 elements (through `arguments`) are complete.
    auto fifteen = read_all<VersionMetadata>(
        R"(["a","snapshot",null,null,null,21,null,null,null,null,{},[],"M",null,{"jvm":["-X"]}])");
    ASSERT_TRUE(fifteen);
    EXPECT_EQ(fifteen->type, VersionType::snapshot);
    // The launcher version is the sixth element, so finding 21 here shows that the array is read
    // in the expected order.
    EXPECT_EQ(fifteen->minimum_launcher_version, 21u);
    EXPECT_EQ(fifteen->arguments->jvm.size(), 1u);
    // The sixteenth element, the logging map, was left out and falls back to an empty map. This is
    // why fifteen elements are enough.
    EXPECT_TRUE(fifteen->logging.empty());
}

TEST(VersionMetadata, Failures) {
    struct Case {
        std::string doc;
        std::string message;
        std::string path;
    };
    // Ten elements with the array left open, so that each row can add its own ending. The next
    // places belong to downloads, libraries, the main class and the two argument members.
    const std::string ten = R"(["a",null,null,null,null,null,null,null,null,null)";
    // The length in an array error is the index of the first missing element that has no default.
    // After ten elements, downloads (10) and libraries (11) fall back to empty and the main class
    // (12) does not, so closing the array there reports 12, not 10. With three more elements the
    // next gap is index 13. Seventeen elements are one too many and give "trailing characters".
    // The path [11][0] is the first library, since libraries has index 11.
    const Case cases[] = {
        {"", "EOF while parsing a value", "."},
        {"\xEF\xBB\xBF{\"id\":\"a\"}", "expected value", "."},
        {"5", "invalid type: integer `5`, expected struct VersionMetadata", "."},
        {"{}", "missing field `id`", "."},
        {R"({"ID":"a"})", "missing field `id`", "."},
        {R"({"id":"a","id":"b"})", "duplicate field `id`", "."},
        {R"({"id":"a","logging":{},"logging":{}})", "duplicate field `logging`", "."},
        {R"({"id":null})", "invalid type: null, expected a string", "id"},
        {R"({"id":"a","downloads":null})", "invalid type: null, expected a map", "downloads"},
        {R"({"id":"a","libraries":null})", "invalid type: null, expected a sequence", "libraries"},
        {R"({"id":"a","logging":null})", "invalid type: null, expected a map", "logging"},
        {R"({"id":"a","type":"beta"})",
         "unknown variant `beta`, expected one of `release`, `snapshot`, `old_beta`, `old_alpha`", "type"},
        {R"({"id":"a","type":5})", "expected value", "type"},
        {R"({"id":"a","type":{"release":1}})", "invalid type: integer `1`, expected unit", "type.release"},
        {R"({"id":"a","javaVersion":{"component":"java-runtime-gamma"}})", "missing field `majorVersion`",
         "javaVersion"},
        {R"({"id":"a","javaVersion":{"majorVersion":null}})", "invalid type: null, expected u32",
         "javaVersion.majorVersion"},
        {R"({"id":"a","javaVersion":[]})", "invalid length 0, expected struct VersionJavaVersion with 2 elements",
         "javaVersion"},
        {R"({"id":"a","javaVersion":[null]})",
         "invalid length 1, expected struct VersionJavaVersion with 2 elements", "javaVersion"},
        {R"({"id":"a","javaVersion":"17"})", "invalid type: string \"17\", expected struct VersionJavaVersion",
         "javaVersion"},
        {R"({"id":"a","minimumLauncherVersion":-1})", "invalid value: integer `-1`, expected u32",
         "minimumLauncherVersion"},
        {R"({"id":"a","complianceLevel":1.0})", "invalid type: floating point `1.0`, expected u32",
         "complianceLevel"},
        {R"({"id":"a","time":"yesterday"})", "premature end of input", "time"},
        {R"({"id":"a","downloads":{"client":{"size":1}}})", "missing field `url`", "downloads.client"},
        {"[]", "invalid length 0, expected struct VersionMetadata with 16 elements", "."},
        {R"(["a",null])", "invalid length 2, expected struct VersionMetadata with 16 elements", "."},
        {ten + "]", "invalid length 12, expected struct VersionMetadata with 16 elements", "."},
        {ten + R"(,{},[],null])", "invalid length 13, expected struct VersionMetadata with 16 elements", "."},
        {ten + R"(,{},[],null,null,null,{},null])", "trailing characters", "."},
        {ten + R"(,{},[{}]])", "missing field `name`", "[11][0]"},
    };
    for (const Case& c : cases) read_all<VersionMetadata>(c.doc, fails(c.message, c.path));
}

TEST(VersionMetadata, TrailingBytesMatterOnlyToTheTextReader) {
    const std::string doc = R"({"id":"fabric-loader"})" "\ngarbage line\n";
    // The file and stream kinds stop at the closing brace and accept what follows it, so data
    // after the document does not fail them.
    for (kinds::Kind k : {kinds::Kind::file, kinds::Kind::stream})
        EXPECT_TRUE(kinds::read_as<VersionMetadata>(k, doc).value) << kinds::name(k);
    auto text = deserialize_version_metadata_slice(doc);
    ASSERT_FALSE(text);
    // The line break after the document is skipped as whitespace, so the fault is placed at the
    // first letter of the second line.
    EXPECT_EQ(text.error().text(), "trailing characters at line 2 column 1");
    // Whitespace alone after the document is accepted by the text reader too.
    EXPECT_TRUE(deserialize_version_metadata_slice(R"({"id":"a"}  )" "\n"));
}

// An installer profile of the legacy form carries its version document as `versionInfo`.
struct LegacyProfile {
    BoxedVersionMetadata version_info;
};

}  // namespace

// As with any specialisation, it must be visible before the first read of LegacyProfile, so it
// stands between the type and the test that uses it.
template <>
struct qls::json::Record<LegacyProfile> {
    static constexpr std::string_view name = "LegacyInstallProfile";
    // The member is required, and its value is read as a complete version document with the same
    // rules as one at the top level.
    static constexpr auto members = std::make_tuple(json::required("versionInfo", &LegacyProfile::version_info));
};

namespace {

// The nested document's paths must begin with `versionInfo`, so an error can be located from the
// root of the enclosing profile. This record has no equality, so the test reads it from a stream
// directly instead of through read_all.
TEST(VersionMetadata, ReadAsAMemberItsPathsContinueTheEnclosingPath) {
    const std::string doc = slurp(qls::test::vendor_samples() / "forge/install_profile-1.7.10-10.13.4.1614-1.7.10.json");
    kinds::OneByteStream stream(doc);
    auto profile = json::from_stream<LegacyProfile>(stream);
    ASSERT_TRUE(profile) << profile.error().text();
    // The box is checked before it is followed, since the lines below dereference it.
    ASSERT_TRUE(profile->version_info);
    EXPECT_EQ(profile->version_info->id, "1.7.10-Forge10.13.4.1614-1.7.10");
    // The time keeps the offset written in the document instead of being turned into UTC: five
    // hours behind is -18000 seconds.
    EXPECT_EQ(profile->version_info->time->offset_seconds, -5 * 3600);
    EXPECT_FALSE(profile->version_info->libraries.empty());

    struct Case {
        const char* doc;
        const char* message;
        const char* path;
    };
    // The name `g:a` has two of the three parts that must be there, so it fails at the name of the
    // first library. Missing and repeated members are reported at versionInfo, the record that
    // holds them.
    const Case cases[] = {
        {R"({"versionInfo":{"id":"a","libraries":[{"name":"g:a"}]}})",
         "invalid string gav (group:artifact:version[:classifier][@extension])", "versionInfo.libraries[0].name"},
        {R"({"versionInfo":{}})", "missing field `id`", "versionInfo"},
        {R"({"versionInfo":{"id":"a","id":"a"}})", "duplicate field `id`", "versionInfo"},
    };
    for (const Case& c : cases) {
        // Reading uses up the stream, so every case gets a fresh one.
        kinds::OneByteStream s(c.doc);
        auto r = json::from_stream<LegacyProfile>(s);
        ASSERT_FALSE(r) << c.doc;
        // The outer error pairs a path with an inner error. Taking the text of the inner one
        // leaves the path out, so message and path can be compared separately once the position is
        // removed.
        EXPECT_EQ(read_kinds::without_position(r.error().error().text()), c.message);
        EXPECT_EQ(r.error().path().text(), c.path);
    }
}

}  // namespace

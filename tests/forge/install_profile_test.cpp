// Install profiles in both formats: the vendor's documents of every shape, and the
// member rules (unknown members, duplicates, the shapes of "data", sides, class paths).
#include "forge/install_profile.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "forge_support.hpp"
#include "json/error.hpp"

namespace qls::forge {
namespace {

using test::Scratch;

// Reads `document` as the profile entry of a one-entry archive.
template <class Profile>
expected<Profile, json::JsonPathError> read_profile(const std::string& document) {
    // The folder is removed when this function returns, so the profile has to be complete by then.
    // Locals are destroyed in reverse order, which means the entry goes before its archive and the
    // archive before the file.
    Scratch scratch;
    test::write_file(scratch / "installer.jar", test::archive_bytes({{"install_profile.json", document}}));
    zip::Archive archive = test::open_archive(scratch / "installer.jar");
    auto entry = archive.open_entry("install_profile.json");
    if (!entry) throw std::runtime_error("cannot open install_profile.json in the test archive");
    // The two readers return different types, so the choice has to be made at compile time: with a
    // plain if, both returns would have to convert to the same result type.
    if constexpr (std::is_same_v<Profile, LegacyInstallProfile>)
        return read_legacy_install_profile(*entry);
    else
        return read_modern_install_profile(*entry);
}

TEST(ForgeInstallProfile, VendorProfilesReadInTheirFormat) {
    const auto samples = test::vendor_samples();
    struct Case {
        std::string file;
        bool legacy;
        std::string minecraft;  // modern: the game version; legacy: the universal jar's coordinate
        std::size_t processors;
    };
    // The game version does not tell the format: for 1.12.2, build 2847 is legacy and build 2859
    // is modern. The caller therefore has to pick the reader, and each sample is also given to the
    // wrong one, which must fail.
    for (const Case& c : {
             Case{"forge/install_profile-1.7.10-10.13.4.1614-1.7.10.json", true,
                  "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10", 0},
             Case{"forge/install_profile-1.12.2-14.23.5.2847.json", true,
                  "net.minecraftforge:forge:1.12.2-14.23.5.2847", 0},
             Case{"forge/install_profile-1.12.2-14.23.5.2859.json", false, "1.12.2", 0},
             Case{"forge/install_profile-1.20.1-47.4.9.json", false, "1.20.1", 10},
             Case{"forge/install_profile-1.21.1-52.1.9.json", false, "1.21.1", 7},
             Case{"neoforge/install_profile-21.1.215.json", false, "1.21.1", 10},
         }) {
        const std::string document = test::read_file(samples / c.file);
        // read_file gives an empty text for a file it cannot open, so a missing sample is reported
        // here by name instead of as a parse error further down.
        ASSERT_FALSE(document.empty()) << c.file;
        if (c.legacy) {
            auto profile = read_profile<LegacyInstallProfile>(document);
            ASSERT_TRUE(profile) << c.file << ": " << profile.error().text();
            // For a legacy profile the expected text is a coordinate, compared after it was parsed
            // and written out again.
            EXPECT_EQ(profile->install.path.text(), c.minecraft);
            EXPECT_NE(profile->install.file_path.find("-universal.jar"), std::string::npos);
            // Asserted before the libraries are reached through it, since it can be empty.
            ASSERT_TRUE(profile->version_info);
            EXPECT_FALSE(profile->version_info->libraries.empty());
            // The other format fails: the document is never sniffed.
            EXPECT_FALSE(read_profile<ModernInstallProfile>(document)) << c.file;
        } else {
            auto profile = read_profile<ModernInstallProfile>(document);
            ASSERT_TRUE(profile) << c.file << ": " << profile.error().text();
            EXPECT_EQ(profile->minecraft, c.minecraft);
            EXPECT_EQ(profile->processors.size(), c.processors);
            EXPECT_FALSE(profile->libraries.empty());
            EXPECT_FALSE(profile->json.empty());
            EXPECT_FALSE(read_profile<LegacyInstallProfile>(document)) << c.file;
        }
    }
}

TEST(ForgeInstallProfile, ModernVendorProfileDetails) {
    const auto samples = test::vendor_samples();
    auto profile = read_profile<ModernInstallProfile>(
        test::read_file(samples / "forge/install_profile-1.20.1-47.4.9.json"));
    ASSERT_TRUE(profile) << profile.error().text();
    EXPECT_FALSE(profile->path);  // written as null
    EXPECT_EQ(profile->json, "/version.json");
    // Asserted first because at throws for a missing key, while a failed assertion names the
    // problem.
    ASSERT_TRUE(profile->data.count("MAPPINGS"));
    // The value is kept as written, with its leading slash. Reading does not turn it into a path
    // or open the entry it names.
    EXPECT_EQ(profile->data.at("BINPATCH").client, "/data/client.lzma");
    // The indexes 0 and 3 used here are not checked. They rely on this sample having ten
    // processors, which the test above asserts.
    const InstallProcessor& first = profile->processors[0];
    ASSERT_TRUE(first.sides);
    EXPECT_EQ(*first.sides, std::vector<ProcessorSide>{ProcessorSide::server});
    EXPECT_EQ(first.args[0], "--task");
    // Sides that are not given stay empty and are not filled in with client and server.
    EXPECT_FALSE(profile->processors[3].sides);
    const auto& artifact = profile->libraries[0].downloads.artifact;
    EXPECT_TRUE(artifact.path);
    EXPECT_TRUE(artifact.download.sha1);
    EXPECT_TRUE(artifact.download.size);
}

// Used by the tests of both formats. The document is the whole profile text, and the error is the
// start of the expected message, with the path to the failing member in front of it where there is
// one.
struct ModernCase {
    std::string name;
    std::string document;
    std::string error;  // empty: accepted
};

TEST(ForgeInstallProfile, ModernMemberRules) {
    const std::string lib =
        R"({"name":"a:b:1","downloads":{"artifact":{"url":"","path":"a/b/1/b-1.jar"}}})";
    // The data cases share one message because two forms are tried, an object or an empty array.
    // When both fail, the error names only data, so the entry A that lacks its server is not
    // mentioned. Null is allowed for path and sides, where it reads like an absent member, but not
    // for classpath, which may only be left out. In array form a processor may end early, as its
    // later members have defaults, while the profile may not: its sixth element is data, which is
    // required.
    for (const ModernCase& c : {
             ModernCase{"only the required members", R"({"minecraft":"1.20.1","json":"v.json","data":{}})", ""},
             ModernCase{"data as an empty array", R"({"minecraft":"1","json":"v","data":[]})", ""},
             ModernCase{"data as an array with an element", R"({"minecraft":"1","json":"v","data":[1]})",
                        "data: data did not match any variant of untagged enum SomeOrSeq"},
             ModernCase{"data as a string", R"({"minecraft":"1","json":"v","data":"x"})",
                        "data: data did not match any variant of untagged enum SomeOrSeq"},
             ModernCase{"a data entry without server",
                        R"({"minecraft":"1","json":"v","data":{"A":{"client":"x"}}})",
                        "data: data did not match any variant of untagged enum SomeOrSeq"},
             ModernCase{"a data entry as an array", R"({"minecraft":"1","json":"v","data":{"A":["c","s"]}})", ""},
             ModernCase{"no data", R"({"minecraft":"1","json":"v"})", "missing field `data`"},
             ModernCase{"minecraft twice", R"({"minecraft":"1","minecraft":"2","json":"v","data":{}})",
                        "duplicate field `minecraft`"},
             ModernCase{"unknown members anywhere",
                        R"({"spec":1,"profile":"x","version":"y","icon":"z","minecraft":"1","json":"v","data":{},)"
                        R"("processors":[{"jar":"a:b:1","extra":true}],"libraries":[)" + lib + "]}",
                        ""},
             ModernCase{"sides null and absent", R"({"minecraft":"1","json":"v","data":{},"processors":[)"
                                                 R"({"jar":"a:b:1","sides":null},{"jar":"a:b:1"}]})",
                        ""},
             ModernCase{"an unknown side",
                        R"({"minecraft":"1","json":"v","data":{},"processors":[{"jar":"a:b:1"},{"jar":"a:b:1",)"
                        R"("sides":["client"]},{"jar":"a:b:1","sides":["both"]}]})",
                        "processors[2].sides[0]: unknown variant `both`, expected `client` or `server`"},
             ModernCase{"classpath null", R"({"minecraft":"1","json":"v","data":{},"processors":[)"
                                          R"({"jar":"a:b:1","classpath":null}]})",
                        "processors[0].classpath: invalid type: null, expected a sequence"},
             ModernCase{"a coordinate with a space",
                        R"({"minecraft":"1","json":"v","data":{},"processors":[{"jar":"a:b c:1"}]})",
                        "processors[0].jar: invalid string gav (group:artifact:version[:classifier][@extension])"},
             ModernCase{"a coordinate with an empty part", R"({"minecraft":"1","json":"v","data":{},"path":"a::1"})",
                        "path: invalid string gav (group:artifact:version[:classifier][@extension])"},
             ModernCase{"path null", R"({"minecraft":"1","json":"v","data":{},"path":null})", ""},
             ModernCase{"a processor as a short array",
                        R"({"minecraft":"1","json":"v","data":{},"processors":[["a:b:1",null]]})", ""},
             ModernCase{"the profile as an array", R"(["1","v",null,[],[],{}])", ""},
             ModernCase{"the profile as a short array", R"(["1","v",null,[],[]])",
                        "invalid length 5, expected struct ModernInstallProfile with 6 elements"},
             ModernCase{"a library without downloads",
                        R"({"minecraft":"1","json":"v","data":{},"libraries":[{"name":"a:b:1"}]})",
                        "libraries[0]: missing field `downloads`"},
             ModernCase{"an artifact without url",
                        R"({"minecraft":"1","json":"v","data":{},"libraries":[{"name":"a:b:1",)"
                        R"("downloads":{"artifact":{"path":"x"}}}]})",
                        "libraries[0].downloads.artifact: missing field `url`"},
         }) {
        auto profile = read_profile<ModernInstallProfile>(c.document);
        // An empty expectation marks a document that must be read. The loop then goes on, because
        // the lines below look at the error, which a successful result does not have.
        if (c.error.empty()) {
            EXPECT_TRUE(profile) << c.name << ": " << profile.error().text();
            continue;
        }
        ASSERT_FALSE(profile) << c.name;
        // Comparing the start is enough to check the path, for example processors[2].sides[0],
        // where the two processors before the faulty one are valid and the index has to count
        // them.
        EXPECT_EQ(profile.error().text().substr(0, c.error.size()), c.error) << c.name;
    }
}

// The four processors differ in one respect each: no sides, an empty list of sides, both sides,
// and all the optional lists filled except sides.
TEST(ForgeInstallProfile, SidesAndDefaultsAsRead) {
    auto profile = read_profile<ModernInstallProfile>(
        R"({"minecraft":"1","json":"v","data":{"A":{"client":"[a:b:1]","server":"s"}},"processors":[)"
        R"({"jar":"a:b:1"},{"jar":"a:b:1","sides":[]},{"jar":"a:b:1","sides":["client","server"]},)"
        R"({"jar":"a:b:1","classpath":["c:d:2"],"args":["x"],"outputs":{"{A}":"'0'"}}]})");
    ASSERT_TRUE(profile) << profile.error().text();
    const auto& p = profile->processors;
    // Absent sides and an empty list remain two different values after reading: here the optional
    // is empty, while for the next processor it holds a list without elements. Code that uses the
    // sides can thus tell them apart.
    EXPECT_FALSE(p[0].sides);
    // Classpath, args and outputs are not optional in the record: when a document leaves them out
    // they are simply empty, so they can be used without a check.
    EXPECT_TRUE(p[0].classpath.empty() && p[0].args.empty() && p[0].outputs.empty());
    ASSERT_TRUE(p[1].sides);
    EXPECT_TRUE(p[1].sides->empty());
    // The order is that of the document.
    EXPECT_EQ(*p[2].sides, (std::vector<ProcessorSide>{ProcessorSide::client, ProcessorSide::server}));
    EXPECT_EQ(p[3].classpath[0].text(), "c:d:2");
    // Braces in the key and quotes in the value are kept as they are. Nothing is replaced while
    // reading, and the same holds for the square brackets of the data value below.
    EXPECT_EQ(p[3].outputs.at("{A}"), "'0'");
    EXPECT_EQ(profile->data.at("A").client, "[a:b:1]");
    EXPECT_EQ(profile->data.at("A").server, "s");
}

TEST(ForgeInstallProfile, LegacyMemberRules) {
    // The smallest version document these cases need. It is placed inside the profile as an
    // object, not as a quoted text.
    const std::string info = R"({"id":"x","libraries":[{"name":"a:b:1"}]})";
    // Both install and versionInfo are required, and so is filePath within install. An error
    // inside the version document keeps its full path: in versionInfo.libraries[1].name the first
    // library is valid and the second has a number for its name. A modern document fails on the
    // missing install, not on its own members, which this reader does not know.
    for (const ModernCase& c : {
             ModernCase{"complete", R"({"install":{"path":"a:b:1","filePath":"f.jar"},"versionInfo":)" + info + "}",
                        ""},
             ModernCase{"no versionInfo", R"({"install":{"path":"a:b:1","filePath":"f.jar"}})",
                        "missing field `versionInfo`"},
             ModernCase{"no filePath", R"({"install":{"path":"a:b:1"},"versionInfo":)" + info + "}",
                        "install: missing field `filePath`"},
             ModernCase{"a bad member of the version document",
                        R"({"install":{"path":"a:b:1","filePath":"f"},"versionInfo":{"id":"x","libraries":[)"
                        R"({"name":"a:b:1"},{"name":7}]}})",
                        "versionInfo.libraries[1].name: invalid type"},
             ModernCase{"a modern document", R"({"minecraft":"1","json":"v","data":{}})",
                        "missing field `install`"},
         }) {
        auto profile = read_profile<LegacyInstallProfile>(c.document);
        if (c.error.empty()) {
            EXPECT_TRUE(profile) << c.name << ": " << profile.error().text();
            continue;
        }
        ASSERT_FALSE(profile) << c.name;
        // The case with the number as a name gives only the words "invalid type", so it leaves
        // open what the reader says about the value it found.
        EXPECT_EQ(profile.error().text().substr(0, c.error.size()), c.error) << c.name;
    }
}

}  // namespace
}  // namespace qls::forge

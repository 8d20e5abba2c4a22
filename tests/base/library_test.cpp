// Library entries and their downloads record, inside a version document so that paths are
// those the installer reports.
#include "base/library.hpp"

#include <gtest/gtest.h>

#include "base/version_metadata.hpp"
#include "read_kinds.hpp"

namespace {

using namespace qls::base;
using read_kinds::fails;
using read_kinds::read_all;

// The text goes between the brackets unchanged, so it can hold several entries or a malformed one.
std::string doc_with(const std::string& libraries) { return R"({"id":"v","libraries":[)" + libraries + "]}"; }

// Reads a document that must hold exactly one library. Anything else is recorded as a failure and
// gives a default entry, so the checks after it still run.
VersionLibrary library_of(const std::string& entry) {
    auto v = read_all<VersionMetadata>(doc_with(entry));
    if (!v || v->libraries.size() != 1) {
        ADD_FAILURE() << entry;
        return {};
    }
    return v->libraries.front();
}

// Covers the spellings that must give equal entries, then the values that must be kept apart or
// kept as written.
TEST(VersionLibrary, Forms) {
    const VersionLibrary plain = library_of(R"({"name":"g:a:1"})");
    EXPECT_EQ(plain.name.text(), "g:a:1");
    EXPECT_TRUE(plain.downloads.empty());
    EXPECT_FALSE(plain.natives || plain.rules || plain.url);
    // A null optional field equals an absent one, unknown keys are ignored, and @jar is the
    // default extension. An entry may also be an array of its fields in order. The downloads
    // record accepts [null], with the classifiers left out, although an empty array is an error in
    // the test below.
    for (const char* same :
         {R"({"name":"g:a:1","natives":null,"rules":null,"url":null})", R"({"name":"g:a:1@jar","x":{"y":[null]}})",
          R"(["g:a:1",{},null,null,null])", R"({"name":"g:a:1","downloads":{"artifact":null}})",
          R"({"name":"g:a:1","downloads":[null]})", R"({"name":"g:a:1","downloads":{"classifiers":{}}})"})
        EXPECT_EQ(library_of(same), plain) << same;

    // The natives are a map, so the repeated windows key is allowed and the later value wins; a
    // repeated field of the library itself is an error.
    const VersionLibrary natives = library_of(
        R"({"name":"org.lwjgl:lwjgl-platform:2.9.4","natives":{"windows":"natives-windows-${arch}","windows":"natives-windows"},)"
        R"("downloads":{"classifiers":{"natives-windows":{"path":"p.jar","url":"https://x/p.jar","size":5}}},)"
        R"("rules":[],"url":""})");
    EXPECT_EQ(natives.natives, (std::map<std::string, std::string>{{"windows", "natives-windows"}}));
    EXPECT_EQ(natives.downloads.classifiers.at("natives-windows").download.size, 5u);
    // An empty rules list stays present and is not folded into "no rules", and in the same way an
    // empty url stays set.
    ASSERT_TRUE(natives.rules);
    EXPECT_TRUE(natives.rules->empty());
    EXPECT_EQ(natives.url, "");
    // Reading leaves ${arch} in place; it is replaced only when the libraries are resolved.
    EXPECT_EQ(library_of(R"({"name":"g:a:1","natives":{"linux":"natives-${arch}"}})").natives->at("linux"),
              "natives-${arch}");
    EXPECT_EQ(library_of(R"({"name":"g:a:1@zip"})").name.extension(), "zip");
}

// Each row pairs a faulty entry with the exact message and the path to the spot. Both are
// compared, so a change in wording or in the depth of a path shows up here.
TEST(VersionLibrary, Failures) {
    const std::string gav = "(group:artifact:version[:classifier][@extension])";
    struct Case {
        // Can hold more than one entry, which is how a row checks that the index in the path is
        // that of the faulty entry, counted from 0.
        std::string entries;
        std::string message;
        std::string path;
    };
    // Paths do not all reach the same depth. A bad natives value is reported at natives.windows,
    // but a bad url or sha1 inside a download is reported at the download itself. In the length
    // messages the number is the position that could not be filled, not the size of the array:
    // ["g:a:1"] has one element, position 1 may be left out, and position 2 is the one reported.
    // An array with one element too many fails as trailing characters instead.
    const Case cases[] = {
        {R"({"downloads":{},"url":"u"})", "missing field `name`", "libraries[0]"},
        {R"({"name":"g:a:1","name":"g:a:1"})", "duplicate field `name`", "libraries[0]"},
        {R"({"name":"g:a:1","url":null,"url":null})", "duplicate field `url`", "libraries[0]"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string gav " + gav, "libraries[0].name"},
        {R"({"name":null})", "invalid type: null, expected a string gav " + gav, "libraries[0].name"},
        {R"({"name":"g:a"})", "invalid string gav " + gav, "libraries[0].name"},
        {R"({"name":"g:a:1"},{"name":"g:a:1"},{"name":"g:a:b:c:d"})", "invalid string gav " + gav,
         "libraries[2].name"},
        {R"({"name":"g:a:1","downloads":null})", "invalid type: null, expected struct VersionLibraryDownloads",
         "libraries[0].downloads"},
        {R"({"name":"g:a:1","downloads":[]})",
         "invalid length 0, expected struct VersionLibraryDownloads with 2 elements", "libraries[0].downloads"},
        {R"({"name":"g:a:1","downloads":{"artifact":null,"artifact":null}})", "duplicate field `artifact`",
         "libraries[0].downloads"},
        {R"({"name":"g:a:1","downloads":{"artifact":{"path":"a.jar"}}})", "missing field `url`",
         "libraries[0].downloads.artifact"},
        {R"({"name":"g:a:1","downloads":{"artifact":{"url":"u","sha1":"00"}}})",
         "invalid bytes string (40 hex characters)", "libraries[0].downloads.artifact"},
        {R"({"name":"g:a:1","downloads":{"classifiers":null}})", "invalid type: null, expected a map",
         "libraries[0].downloads.classifiers"},
        {R"({"name":"g:a:1","downloads":{"classifiers":{"natives-windows":null}}})",
         "invalid type: null, expected struct VersionLibraryDownload",
         "libraries[0].downloads.classifiers.natives-windows"},
        {R"({"name":"g:a:1","downloads":{"classifiers":{"natives-windows":{"url":5}}}})",
         "invalid type: integer `5`, expected a string", "libraries[0].downloads.classifiers.natives-windows"},
        {R"({"name":"g:a:1","natives":[]})", "invalid type: sequence, expected a map", "libraries[0].natives"},
        {R"({"name":"g:a:1"},{"name":"g:a:1"},{"name":"g:a:1"},{"name":"g:a:1","natives":{"windows":5}})",
         "invalid type: integer `5`, expected a string", "libraries[3].natives.windows"},
        {R"({"name":"g:a:1","url":5})", "invalid type: integer `5`, expected a string", "libraries[0].url"},
        {R"({"name":"g:a:1","rules":[{"action":"allow"},{},{"action":"deny"}]})", "missing field `action`",
         "libraries[0].rules[1]"},
        {R"({"name":"g:a:1","rules":[{"action":"allow"},{"action":"allow"},{"action":"deny"}]})",
         "unknown variant `deny`, expected `allow` or `disallow`", "libraries[0].rules[2].action"},
        {R"({"name":"g:a:1","rules":[{"action":"allow","os":{"version":"["}}]})",
         "regex parse error:\n    [\n    ^\nerror: missing ]", "libraries[0].rules[0].os.version"},
        {R"(["g:a:1"])", "invalid length 2, expected struct VersionLibrary with 5 elements", "libraries[0]"},
        {R"([])", "invalid length 0, expected struct VersionLibrary with 5 elements", "libraries[0]"},
        {R"(["g:a:1",{},null,null,null,null])", "trailing characters", "libraries[0]"},
        {R"("g:a:1")", "invalid type: string \"g:a:1\", expected struct VersionLibrary", "libraries[0]"},
    };
    // Wraps each row in a full version document, which is why every expected path starts at
    // libraries.
    for (const Case& c : cases) read_all<VersionMetadata>(doc_with(c.entries), fails(c.message, c.path));
}

}  // namespace

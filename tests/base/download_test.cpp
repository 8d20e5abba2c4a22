// Downloads in their direct form, the records that hold a download's members in their own
// object (with the order in which their failures are reported), and the downloads map.
#include "base/download.hpp"

#include <gtest/gtest.h>

#include "read_kinds.hpp"

namespace {

using namespace qls::base;
namespace json = qls::json;
using read_kinds::fails;
using read_kinds::read_all;

// One member for each place a download can stand: on its own, flattened into a record with a path,
// flattened into a record with an id, and as the values of a map. The defaulted comparison lets
// the tests compare whole documents.
struct Holder {
    std::optional<FileDownload> d;
    std::optional<VersionLibraryDownload> lib;
    std::optional<VersionLoggingFile> log;
    VersionDownloads downloads;
    bool operator==(const Holder&) const = default;
};

}  // namespace

// A specialization has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed around it. It must also come before the first read or write of a Holder.
template <>
struct qls::json::Record<Holder> {
    static constexpr std::string_view name = "Holder";
    // The first three members may be absent and then stay empty. An absent "downloads" gives an
    // empty map, but an explicit null there is an error, as the failure table below shows. Writing
    // follows this order too.
    static constexpr auto members =
        std::make_tuple(json::optional("d", &Holder::d), json::optional("lib", &Holder::lib),
                        json::optional("log", &Holder::log), json::defaulted("downloads", &Holder::downloads));
};

namespace {

const char* const kHex = "0123456789abcdefabcdef0123456789abcdef01";

// Dereferences the parse result unchecked, so kHex must remain exactly 40 hex digits.
qls::Sha1 digest() { return *json::parse_sha1_hex(kHex); }

TEST(Download, DirectFormReads) {
    auto only_url = read_all<Holder>(R"({"d":{"url":"https://x/y"}})");
    ASSERT_TRUE(only_url);
    EXPECT_EQ(*only_url->d, (FileDownload{"https://x/y", std::nullopt, std::nullopt}));
    // A null size or digest reads the same as an absent one.
    EXPECT_EQ(read_all<Holder>(R"({"d":{"url":"https://x/y","size":null,"sha1":null}})"), only_url);
    // The array form goes by position: url, size, sha1. All three places must be filled, with null
    // for an empty one.
    EXPECT_EQ(read_all<Holder>(R"({"d":["https://x/y",null,null]})"), only_url);

    // Four rules in one document: an unknown member is skipped whatever its value, members come in
    // any order, upper case hex gives the same digest, and 4294967295 is the largest size a u32
    // holds. An empty url is accepted as well.
    auto full = read_all<Holder>(R"({"d":{"future":[[{}]],"sha1":"0123456789ABCDEFabcdef0123456789abcdef01","size":4294967295,"url":""}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full->d, (FileDownload{"", 4294967295u, digest()}));
}

TEST(Download, DirectFormFailures) {
    struct Case {
        const char* doc;
        const char* message;
        // Dotted path of the place blamed. A missing or repeated field is reported at the object,
        // "d", and a bad value at the member itself, such as "d.size".
        const char* path;
    };
    // In the row with a repeated size, the second value is the malformed "[}", yet the duplicate
    // is what gets reported: the repeated key is refused before its value is read. The last row
    // has an empty map key, which leaves an empty segment between the two dots of its path.
    const Case cases[] = {
        {R"({"d":{"size":1}})", "missing field `url`", "d"},
        {R"({"d":{"url":"a","url":"b"}})", "duplicate field `url`", "d"},
        {R"({"d":{"url":"a","size":1,"size":[}})", "duplicate field `size`", "d"},
        {R"({"d":{"url":"a","sha1":null,"sha1":null}})", "duplicate field `sha1`", "d"},
        {R"({"d":{"url":null}})", "invalid type: null, expected a string", "d.url"},
        {R"({"d":{"url":"a","size":4294967296}})", "invalid value: integer `4294967296`, expected u32", "d.size"},
        {R"({"d":{"url":"a","size":-1}})", "invalid value: integer `-1`, expected u32", "d.size"},
        {R"({"d":{"url":"a","size":12.0}})", "invalid type: floating point `12.0`, expected u32", "d.size"},
        {R"({"d":{"url":"a","size":"12"}})", "invalid type: string \"12\", expected u32", "d.size"},
        {R"({"d":{"url":"a","sha1":"0123456789abcdefabcdef0123456789abcdef0"}})",
         "invalid bytes string (40 hex characters)", "d.sha1"},
        {R"({"d":{"url":"a","sha1":"0123456789abcdefabcdef0123456789abcdef012"}})",
         "invalid bytes string (40 hex characters)", "d.sha1"},
        {R"({"d":{"url":"a","sha1":"0123456789abcdefabcdef0123456789abcdef0g"}})",
         "invalid bytes string (40 hex characters)", "d.sha1"},
        {R"({"d":{"url":"a","sha1":5}})", "invalid type: integer `5`, expected a bytes string (40 hex characters)",
         "d.sha1"},
        {R"({"d":5})", "invalid type: integer `5`, expected struct Download", "d"},
        {R"({"d":["a",1]})", "invalid length 2, expected struct Download with 3 elements", "d"},
        {R"({"d":[]})", "invalid length 0, expected struct Download with 3 elements", "d"},
        {R"({"d":["a",1,null,4]})", "trailing characters", "d"},
        {R"({"downloads":null})", "invalid type: null, expected a map", "downloads"},
        {R"({"downloads":{"client":null}})", "invalid type: null, expected struct Download", "downloads.client"},
        {R"({"downloads":{"":{"url":"a","size":true}}})", "invalid type: boolean `true`, expected u32",
         "downloads..size"},
    };
    for (const Case& c : cases) read_all<Holder>(c.doc, fails(c.message, c.path));
}

// Map keys differ from record fields here: a repeated field is an error, while a repeated name
// replaces the earlier entry. Three entries with "client" twice therefore leave two, and "client"
// holds "b".
TEST(Download, DownloadsMapKeepsTheLastOfARepeatedName) {
    auto h = read_all<Holder>(R"({"downloads":{"client":{"url":"a"},"server":{"url":"s"},"client":{"url":"b"}}})");
    ASSERT_TRUE(h);
    ASSERT_EQ(h->downloads.size(), 2u);
    EXPECT_EQ(h->downloads.at("client").url, "b");
}

TEST(Download, FromBufferedContent) {
    // The array is already parsed into a Value, so its full length is known and the message can
    // name 4 elements. Read straight from text, an array that is too long gives "trailing
    // characters" instead.
    auto content = json::from_text<json::Value>(R"(["u",1,null,4])");
    ASSERT_TRUE(content);
    auto long_array = json::from_content<FileDownload>(*content);
    ASSERT_FALSE(long_array);
    EXPECT_EQ(long_array.error().text(), "invalid length 4, expected 3 elements in sequence");
    auto ok = json::from_content<FileDownload>(*json::from_text<json::Value>(R"({"url":"u","size":3})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (FileDownload{"u", 3u, std::nullopt}));
}

TEST(FlattenedDownload, ReadsOwnMembersAndTheDownload) {
    // The unknown member "deep" holds arrays nested 1000 levels, which must be skipped without
    // failing and without disturbing the digest that comes after it.
    std::string deep(1000, '[');
    deep += std::string(1000, ']');
    auto h = read_all<Holder>(R"({"lib":{"path":"a/b.jar","x":[[1],{"y":null}],"url":"u","deep":)" + deep +
                              R"(,"sha1":")" + kHex + R"("},"log":{"id":"client.xml","url":"v","size":7}})");
    ASSERT_TRUE(h);
    EXPECT_EQ(*h->lib, (VersionLibraryDownload{"a/b.jar", FileDownload{"u", std::nullopt, digest()}}));
    EXPECT_EQ(*h->log, (VersionLoggingFile{"client.xml", FileDownload{"v", 7u, std::nullopt}}));
    // A null path counts as no path, unlike the logging file's id, where null is an error.
    auto no_path = read_all<Holder>(R"({"lib":{"path":null,"url":"u"}})");
    ASSERT_TRUE(no_path);
    EXPECT_FALSE(no_path->lib->path);
}

// Reading the object first (syntax, own values, repeated own keys), then missing own members,
// then the download's values and repeated keys in document order, then a missing url; the
// download's failures name the enclosing record.
TEST(FlattenedDownload, FailuresInTheirOrder) {
    struct Case {
        const char* doc;
        // Empty for a document that must read without failure.
        const char* message;
        // The object holding the repeated or missing key, with "." for the top of the document.
        // Failures in the download's own values stop at "lib", not "lib.size", because those
        // values are read only after the enclosing object.
        const char* path;
    };
    // Two pairs of rows pin the order. With url, size -1, url the bad size is reported, and with
    // url, url, size -1 the repeated url. A size of -1 before a bad path still reports the path,
    // since own values come first, and a log with only a bad size reports the missing id.
    const Case cases[] = {
        {R"({"lib":[]})", "invalid type: sequence, expected struct VersionLibraryDownload", "lib"},
        {R"({"log":null,"log":5})", "duplicate field `log`", "."},
        {R"({"log":"x"})", "invalid type: string \"x\", expected struct VersionLoggingFile", "log"},
        {R"({"lib":{"path":"p"}})", "missing field `url`", "lib"},
        {R"({"lib":{"path":5,"url":"u"}})", "invalid type: integer `5`, expected path string", "lib.path"},
        {R"({"lib":{"path":"a","path":"b","url":"u"}})", "duplicate field `path`", "lib"},
        {R"({"lib":{"url":"a","url":"b"}})", "duplicate field `url`", "lib"},
        {R"({"lib":{"url":"a","size":-1,"url":"b"}})", "invalid value: integer `-1`, expected u32", "lib"},
        {R"({"lib":{"url":"a","url":"b","size":-1}})", "duplicate field `url`", "lib"},
        {R"({"lib":{"size":12.0}})", "invalid type: floating point `12.0`, expected u32", "lib"},
        {R"({"lib":{"size":"12","url":"u"}})", "invalid type: string \"12\", expected u32", "lib"},
        {R"({"lib":{"url":"u","sha1":"ab"}})", "invalid bytes string (40 hex characters)", "lib"},
        {R"({"lib":{"url":"u","sha1":null,"size":null}})", "", ""},
        {R"({"lib":{"size":-1,"path":[]}})", "invalid type: sequence, expected path string", "lib.path"},
        {R"({"lib":{"url":"u","x":[1 2]}})", "expected `,` or `]`", "lib.x"},
        {R"({"log":{}})", "missing field `id`", "log"},
        {R"({"log":{"size":"bad"}})", "missing field `id`", "log"},
        {R"({"log":{"id":"a"}})", "missing field `url`", "log"},
        {R"({"log":{"id":null,"url":"u"}})", "invalid type: null, expected a string", "log.id"},
        {R"({"log":{"id":"a","id":"b","url":"u"}})", "duplicate field `id`", "log"},
    };
    for (const Case& c : cases) {
        if (*c.message == '\0')
            read_all<Holder>(c.doc);
        else
            read_all<Holder>(c.doc, fails(c.message, c.path));
    }
}

TEST(FlattenedDownload, WrittenWithEveryMember) {
    // The member d stays empty and is left out of the text, whereas empty members inside lib and
    // log are written as null and the empty map as {}.
    Holder h;
    h.lib = VersionLibraryDownload{std::nullopt, FileDownload{"u", std::nullopt, digest()}};
    h.log = VersionLoggingFile{"c.xml", FileDownload{"v", 3u, std::nullopt}};
    auto text = json::to_string(h);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string(R"({"lib":{"path":null,"url":"u","size":null,"sha1":")") + kHex +
                         R"("},"log":{"id":"c.xml","url":"v","size":3,"sha1":null},"downloads":{}})");
    // The nulls written above must read back as empty members, so the round trip gives an equal
    // Holder.
    EXPECT_EQ(read_all<Holder>(*text), h);
}

}  // namespace

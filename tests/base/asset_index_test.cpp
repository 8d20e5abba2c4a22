// The asset index file and the asset index reference of a version document.
#include "base/asset_index.hpp"

#include <gtest/gtest.h>

#include "base/version_metadata.hpp"
#include "read_kinds.hpp"

namespace {

using namespace qls::base;
namespace json = qls::json;
using read_kinds::fails;
using read_kinds::read_all;

// Has the 40 hex digits the reader wants; the failure cases drop one digit or add one to get
// lengths 39 and 41.
const std::string kHash = "bdf48ef6b5d0d23bbb02e17d04865216179f510a";

// Both parameters are pasted in as raw JSON, so a case can pass `null` or a bare number for the
// hash. That is why the default brings its own quotation marks.
std::string object(const std::string& size, const std::string& hash = "\"" + kHash + "\"") {
    return R"({"hash":)" + hash + R"(,"size":)" + size + "}";
}

TEST(AssetIndex, ReadsTheIndexFile) {
    // `a` appears twice, first as the array `[size, hash]` with size 1, then as an object with
    // size 2. The later one wins, which leaves three objects. An empty path is accepted,
    // 4294967295 is the largest size that fits, and text after the closing brace does not make the
    // read fail.
    const std::string doc = R"({"objects":{"icons/icon_16x16.png":)" + object("3665") +
                            R"(,"a":[1,")" + kHash + R"("],"a":)" + object("2") + R"(,"":)" + object("4294967295") +
                            R"(},"future":{"x":[]}} trailing text)";
    kinds::TempFile file(doc);
    auto index = deserialize_asset_index_file(file.fd());
    ASSERT_TRUE(index) << index.error().text();
    // Flags left out of the file read as false.
    EXPECT_FALSE(index->map_to_resources);
    EXPECT_FALSE(index->virtual_);
    ASSERT_EQ(index->objects.size(), 3u);
    EXPECT_EQ(index->objects.at("a").size, 2u);
    EXPECT_EQ(index->objects.at("").size, 4294967295u);
    EXPECT_EQ(index->objects.at("icons/icon_16x16.png"), (AssetObject{3665, *json::parse_sha1_hex(kHash)}));

    // The order by position is `map_to_resources`, `virtual`, `objects`.
    auto flags = read_all<AssetIndex>(R"([true,false,{"x":[5,")" + kHash + R"("]}])");
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->map_to_resources);
    EXPECT_FALSE(flags->virtual_);
    EXPECT_EQ(flags->objects.at("x").size, 5u);
    EXPECT_EQ(read_all<AssetIndex>(R"({"objects":{},"virtual":true})")->virtual_, true);
}

TEST(AssetIndex, Failures) {
    struct Case {
        // Owned strings, because several documents are joined at run time and a `const char*` to
        // such a temporary would dangle by the time the loop runs.
        std::string doc;
        std::string message;
        std::string path;
    };
    // The flags may be missing but `objects` may not, so `[]` and `[true]` both report length 2,
    // the position of `objects`. An object without members is told of `size` before `hash`.
    // 4294967296 is one past the largest size accepted above. The path `.` is the document itself,
    // and in the array forms positions replace names, as in `[2].a[1]` for the hash of `a`.
    const Case cases[] = {
        {"", "EOF while parsing a value", "."},
        {"{}", "missing field `objects`", "."},
        {"null", "invalid type: null, expected struct AssetIndex", "."},
        {"[]", "invalid length 2, expected struct AssetIndex with 3 elements", "."},
        {"[true]", "invalid length 2, expected struct AssetIndex with 3 elements", "."},
        {R"([true,false,{},1])", "trailing characters", "."},
        {R"({"virtual":null,"objects":{}})", "invalid type: null, expected a boolean", "virtual"},
        {R"({"virtual":true,"virtual":true})", "duplicate field `virtual`", "."},
        {R"({"map_to_resources":1})", "invalid type: integer `1`, expected a boolean", "map_to_resources"},
        {R"({"objects":[]})", "invalid type: sequence, expected a map", "objects"},
        {R"({"objects":null})", "invalid type: null, expected a map", "objects"},
        {R"([false,false,null])", "invalid type: null, expected a map", "[2]"},
        {R"({"objects":{"a/b":5}})", "invalid type: integer `5`, expected struct AssetObject", "objects.a/b"},
        {R"({"objects":{"a":{}}})", "missing field `size`", "objects.a"},
        {R"({"objects":{"a":{"size":1}}})", "missing field `hash`", "objects.a"},
        {R"({"objects":{"a":[]}})", "invalid length 0, expected struct AssetObject with 2 elements", "objects.a"},
        {R"({"objects":{"a":[1]}})", "invalid length 1, expected struct AssetObject with 2 elements", "objects.a"},
        {R"({"objects":{"a":{"size":1,"size":1}}})", "duplicate field `size`", "objects.a"},
        {R"({"objects":{"a":)" + object("4294967296") + "}}", "invalid value: integer `4294967296`, expected u32",
         "objects.a.size"},
        {R"({"objects":{"a":)" + object("-1") + "}}", "invalid value: integer `-1`, expected u32", "objects.a.size"},
        {R"({"objects":{"a":)" + object("1", "null") + "}}",
         "invalid type: null, expected a bytes string (40 hex characters)", "objects.a.hash"},
        {R"({"objects":{"a":)" + object("1", "5") + "}}",
         "invalid type: integer `5`, expected a bytes string (40 hex characters)", "objects.a.hash"},
        {R"({"objects":{"a":)" + object("1", "\"" + kHash.substr(1) + "\"") + "}}",
         "invalid bytes string (40 hex characters)", "objects.a.hash"},
        {R"({"objects":{"a":)" + object("1", "\"" + kHash + "0\"") + "}}",
         "invalid bytes string (40 hex characters)", "objects.a.hash"},
        {R"([true,true,{"a":[1,"x"]}])", "invalid bytes string (40 hex characters)", "[2].a[1]"},
    };
    for (const Case& c : cases) read_all<AssetIndex>(c.doc, fails(c.message, c.path));
}

// Here the download's `url`, `size` and `sha1` sit beside `id` and `totalSize` in one flat object,
// yet end up in a nested `FileDownload`.
TEST(VersionAssetIndex, InAVersionDocument) {
    auto v = read_all<VersionMetadata>(
        R"({"id":"v","assetIndex":{"url":"https://x/19.json","sha1":")" + kHash +
        R"(","id":"19","x":[[]],"totalSize":450000000,"size":460000}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->asset_index,
              (VersionAssetIndex{"19", 450000000, FileDownload{"https://x/19.json", 460000u, *json::parse_sha1_hex(kHash)}}));
    // A null `assetIndex` counts as none and is no error.
    EXPECT_FALSE(read_all<VersionMetadata>(R"({"id":"v","assetIndex":null})")->asset_index);

    struct Case {
        const char* asset_index;
        const char* message;
        const char* path;
    };
    // `id` and `totalSize` are checked ahead of the download members: `{"size":"x"}` complains of
    // the missing `id`, not of the bad size. A bad `sha1` is reported at `assetIndex` itself,
    // without the member's name, whereas a null `id` is reported at `assetIndex.id`. An array is
    // refused outright, unlike for the index file.
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct VersionAssetIndex", "assetIndex"},
        {"{}", "missing field `id`", "assetIndex"},
        {R"({"size":"x"})", "missing field `id`", "assetIndex"},
        {R"({"id":"19"})", "missing field `totalSize`", "assetIndex"},
        {R"({"id":"19","totalSize":1})", "missing field `url`", "assetIndex"},
        {R"({"id":"19","totalSize":1,"url":"u","sha1":"x"})", "invalid bytes string (40 hex characters)",
         "assetIndex"},
        {R"({"id":null})", "invalid type: null, expected a string", "assetIndex.id"},
        {R"({"id":"19","totalSize":null})", "invalid type: null, expected u32", "assetIndex.totalSize"},
        {R"({"id":"19","id":"19"})", "duplicate field `id`", "assetIndex"},
        {R"({"totalSize":1,"totalSize":1})", "duplicate field `totalSize`", "assetIndex"},
    };
    for (const Case& c : cases)
        read_all<VersionMetadata>(std::string(R"({"id":"v","assetIndex":)") + c.asset_index + "}",
                                  fails(c.message, c.path));
}

}  // namespace

/*
 * Pins the text format of a cache side file and the check that decides whether a download on disk
 * still counts as the cached copy. The CacheMeta tests work on strings alone: the writer's exact
 * bytes, a round trip through the reader, and texts the reader must take or refuse. The CacheCheck
 * tests put a data file and its side file in a scratch folder and pass both paths to
 * check_cache_blocking. Its result has two layers: the outer one fails on an error, the inner one
 * is empty when there is no cached copy.
 */
#include "download/cache_check.hpp"
#include "download/cache_meta.hpp"
#include "download_fixture.hpp"
#include "platform/bounded_child.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace qls::download {
namespace {

using test::sha1_of;

constexpr const char* kSha = "a9993e364706816aba3e25717850c26c9cd0d89d";  // SHA-1 of "abc"

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(CacheMeta, WritesCompactJsonInKeyOrderWithEscapesAndNulls) {
    CacheMeta m{"https://h/x?a=\"b\"\\", 3, sha1_of("abc"), "W/\"e\tt\"", std::nullopt};
    EXPECT_EQ(write_cache_meta(m),
              std::string("{\"url\":\"https://h/x?a=\\\"b\\\"\\\\\",\"size\":3,\"sha1\":\"") + kSha +
                  "\",\"etag\":\"W/\\\"e\\tt\\\"\",\"last_modified\":null}");
    m.etag.reset();
    m.last_modified = std::string("Tue, 01 Jan 2030 00:00:00 GMT\x01", 30);
    m.size = 4294967295u;
    EXPECT_EQ(write_cache_meta(m), std::string("{\"url\":\"https://h/x?a=\\\"b\\\"\\\\\",\"size\":4294967295,\"sha1\":\"") +
                                       kSha + "\",\"etag\":null,\"last_modified\":\"Tue, 01 Jan 2030 00:00:00 GMT\\u0001\"}");
    auto back = read_cache_meta(write_cache_meta(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, m.url);
    EXPECT_EQ(back->size, m.size);
    EXPECT_EQ(back->sha1, m.sha1);
    EXPECT_EQ(back->etag, m.etag);
    EXPECT_EQ(back->last_modified, m.last_modified);
}

TEST(CacheMeta, ReadsAnyKeyOrderWhiteSpaceUnknownKeysAndAbsentValidators) {
    const std::string sha = kSha;
    struct Case {
        std::string text;
        std::optional<std::string> etag;
        std::optional<std::string> last_modified;
    };
    const Case cases[] = {
        {"{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha + "\",\"etag\":\"e\",\"last_modified\":\"l\"}", "e", "l"},
        {" {\n \"sha1\" : \"" + sha + "\" ,\t\"size\":3 , \"url\":\"u\" }\r\n", std::nullopt, std::nullopt},
        {"{\"url\":\"u\",\"x\":[1,{\"y\":[true,null,-2.5e3]}],\"size\":3,\"sha1\":\"" + upper(sha) +
             "\",\"etag\":null,\"last_modified\":null}",
         std::nullopt, std::nullopt},
        {"{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha + "\",\"etag\":\"\\u00e9\\ud83d\\ude00\"}", "\xc3\xa9\xf0\x9f\x98\x80",
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto m = read_cache_meta(c.text);
        ASSERT_TRUE(m) << c.text;
        EXPECT_EQ(m->url, "u");
        EXPECT_EQ(m->size, 3u);
        EXPECT_EQ(m->sha1, sha1_of("abc"));
        EXPECT_EQ(m->etag, c.etag) << c.text;
        EXPECT_EQ(m->last_modified, c.last_modified) << c.text;
    }
}

TEST(CacheMeta, RejectsDamagedSideFiles) {
    const std::string sha = kSha;
    // The valid rest of an object, closing brace included, so a row can put one fault in front of
    // it. Cut to 20 characters it is the sha1 key and 11 digits of a string that never ends.
    const std::string ok_tail = ",\"sha1\":\"" + sha + "\",\"etag\":\"e\",\"last_modified\":null}";
    // Some rows are near misses: the one with a g still has 40 characters, 3.0 and 1e2 are whole
    // numbers in a refused form, and the repeated size is refused although both values agree.
    const std::string bad[] = {
        "{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha.substr(1) + "\"}",  // 39 digits
        "{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha + "0\"}",           // 41 digits
        "{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha.substr(1) + "g\"}",  // not hex
        "{\"url\":\"u\",\"size\":-1" + ok_tail,
        "{\"url\":\"u\",\"size\":4294967296" + ok_tail,
        "{\"url\":\"u\",\"size\":3.0" + ok_tail,
        "{\"url\":\"u\",\"size\":1e2" + ok_tail,
        "{\"url\":\"u\",\"size\":03" + ok_tail,
        "{\"url\":\"u\",\"size\":\"3\"" + ok_tail,
        "{\"url\":\"u\",\"size\":3" + ok_tail.substr(0, ok_tail.size() - 1) + ",}",  // trailing comma
        "{\"url\":\"u\",\"size\":3,\"size\":3" + ok_tail,                           // repeated key
        "{\"url\":\"u\",\"size\":3" + ok_tail + "x",                                 // trailing text
        "{\"url\":\"u\",\"size\":3" + ok_tail + "{}",
        "{\"size\":3" + ok_tail,                                                     // url missing
        "{\"url\":\"u\",\"sha1\":\"" + sha + "\"}",                                  // size missing
        "{\"url\":\"u\",\"size\":3}",                                                // sha1 missing
        "{\"url\":7,\"size\":3" + ok_tail,
        "{\"url\":\"u\",\"size\":3,\"sha1\":\"" + sha + "\",\"etag\":5}",
        "{\"url\":\"a\nb\",\"size\":3" + ok_tail,          // raw control character
        "{\"url\":\"\xff\",\"size\":3" + ok_tail,          // not UTF-8
        "{\"url\":\"\\ud800\",\"size\":3" + ok_tail,       // lone surrogate
        "{\"url\":\"u\",\"size\":3" + ok_tail.substr(0, 20),  // cut short
        "{\"url\":\"u\",\"x\":[1,],\"size\":3" + ok_tail,
        "[\"u\",3,\"" + sha + "\",null,null]",
        "",
        std::string(200, '[') + "]",
    };
    for (const std::string& text : bad) EXPECT_FALSE(read_cache_meta(text)) << text;
}

// dir_ must stay declared before file_ and side_: members are initialised in that order, and both
// paths are built from it.
class CacheCheck : public ::testing::Test {
protected:
    void put(std::string_view data, std::string_view side) {
        test::spit(file_, data);
        test::spit(side_, side);
    }
    // Size and digest are taken from `data`, so a side file made for other bytes than those on
    // disk gives a mismatch.
    std::string side_for(std::string_view data) const {
        return write_cache_meta(CacheMeta{"u", static_cast<std::uint32_t>(data.size()), sha1_of(data), "e", std::nullopt});
    }
    platform::test::ScratchDir dir_;
    std::filesystem::path file_ = dir_ / "doc.json";
    std::filesystem::path side_ = dir_ / "doc.json.cache";
};

TEST_F(CacheCheck, MatchingFileIsTheCachedCopyOpenAtItsStart) {
    EXPECT_EQ(side_file_path(file_).string(), file_.string() + ".cache");
    put("hello", side_for("hello"));
    auto got = check_cache_blocking(file_, side_);
    ASSERT_TRUE(got);
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->meta.etag, "e");
    char c = 0;
    // A descriptor standing at the file's end would return 0 here.
    ASSERT_EQ(::read((*got)->file.fd(), &c, 1), 1);
    EXPECT_EQ(c, 'h');
}

TEST_F(CacheCheck, AnyMismatchOrMissingFileIsNoCachedCopy) {
    struct Case {
        const char* name;
        std::optional<std::string> data;
        std::optional<std::string> side;
    };
    // "hello!" has 6 bytes against the 5 recorded, so the size gives it away; "jello" has 5 as
    // well, so only the digest can.
    const Case cases[] = {
        {"no side file", "hello", std::nullopt},
        {"no data file", std::nullopt, side_for("hello")},
        {"one byte longer", "hello!", side_for("hello")},
        {"same length, other bytes", "jello", side_for("hello")},
        {"unreadable side file", "hello", "{\"url\":"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file_);
        std::filesystem::remove(side_);
        if (c.data) test::spit(file_, *c.data);
        if (c.side) test::spit(side_, *c.side);
        auto got = check_cache_blocking(file_, side_);
        ASSERT_TRUE(got) << c.name << ": " << got.error().text();
        EXPECT_FALSE(*got) << c.name;
    }
}

// A FIFO beside a cached download never makes the check wait: at the side file it is no
// cached copy (the download then replaces it), at the data file it is that file's error.
TEST_F(CacheCheck, AFifoAtEitherFileIsNeverWaitedOn) {
    for (const bool at_side : {true, false}) {
        SCOPED_TRACE(at_side ? "side file" : "data file");
        std::filesystem::remove(file_);
        std::filesystem::remove(side_);
        // The other file is an ordinary, valid one, which leaves the FIFO as the sole reason for
        // the result.
        test::spit(at_side ? file_ : side_, at_side ? "hello" : side_for("hello"));
        ASSERT_EQ(::mkfifo((at_side ? side_ : file_).c_str(), 0644), 0);
        // A blocking open of a FIFO for reading waits until a writer comes, hence the child
        // bounded to 10 seconds. The ASSERT lines inside return from the lambda only.
        platform::test::in_bounded_child(std::chrono::seconds(10), [&] {
            auto got = check_cache_blocking(file_, side_);
            if (at_side) {
                ASSERT_TRUE(got) << got.error().text();
                EXPECT_FALSE(*got);
            } else {
                ASSERT_FALSE(got);
                EXPECT_EQ(got.error().text(), "not a regular file");
            }
        });
    }
}

}  // namespace
}  // namespace qls::download

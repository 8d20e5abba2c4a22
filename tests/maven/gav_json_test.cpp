// Coordinates in JSON: the fixed texts, the length limit and the dropped "@jar", in every kind.
#include "maven/gav_json.hpp"

#include <gtest/gtest.h>

#include "base/read_kinds.hpp"
#include "json/json.hpp"

namespace {

using qls::maven::Gav;
namespace json = qls::json;
using read_kinds::fails;
using read_kinds::read_all;

// Holding the coordinates in a list gives errors a path such as names[1], which the tests compare.
struct Holder {
    std::vector<Gav> names;
    bool operator==(const Holder&) const = default;
};

}  // namespace

template <>
struct qls::json::Record<Holder> {
    static constexpr std::string_view name = "Holder";
    static constexpr auto members = std::make_tuple(json::required("names", &Holder::names));
};

namespace {

const std::string kInvalid = "invalid string gav (group:artifact:version[:classifier][@extension])";

TEST(GavJson, ReadsAndWritesTheStoredText) {
    auto h = read_all<Holder>(R"({"names":["g:a:v@jar","g:a:v","org.lwjgl:lwjgl:3.3.1:natives-windows@zip"]})");
    ASSERT_TRUE(h);
    // Dropping "@jar" happens on reading, so both spellings compare equal and are written back as
    // the same text.
    EXPECT_EQ(h->names[0], h->names[1]);
    EXPECT_EQ(h->names[0].text(), "g:a:v");
    EXPECT_EQ(h->names[2].extension(), "zip");
    EXPECT_EQ(*json::to_string(*h), R"({"names":["g:a:v","g:a:v","org.lwjgl:lwjgl:3.3.1:natives-windows@zip"]})");

    // "g:a:" is 4 bytes, so 65531 digits bring the text to exactly 65535, the longest accepted.
    // The extra digit on the second read makes it 65536, which is refused with the same message as
    // a malformed text.
    std::string longest = "g:a:" + std::string(65531, '1');
    EXPECT_TRUE(read_all<Holder>(R"({"names":[")" + longest + "\"]}"));
    read_all<Holder>(R"({"names":[")" + longest + "1\"]}", fails(kInvalid, "names[0]"));
}

TEST(GavJson, RefusedTextsAreNotRepeated) {
    // The bad text comes second, after a valid one, so the path must point at names[1].
    for (const char* bad : {"g:a", "g::v", "g:a:1..2", "g:a:v@x@y", "g:a:v@", "g:a:v w", "secret:x"}) {
        std::string doc = std::string(R"({"names":["g:a:v",")") + bad + "\"]}";
        read_all<Holder>(doc, fails(kInvalid, "names[1]"));
        auto out = kinds::read_as<Holder>(kinds::Kind::text, doc);
        // A text added to this list must not occur in the fixed message itself: "p:a", for
        // example, would be found inside "group:artifact".
        EXPECT_EQ(out.message.find(bad), std::string::npos) << out.message;
    }
    // A value of the wrong type gets a different message from a malformed string, and here the
    // integer is quoted. Null is also refused as a wrong type and is not taken as a missing
    // coordinate.
    read_all<Holder>(R"({"names":[5]})", fails("invalid type: integer `5`, expected a string gav "
                                               "(group:artifact:version[:classifier][@extension])",
                                               "names[0]"));
    read_all<Holder>(R"({"names":[null]})", fails("invalid type: null, expected a string gav "
                                                  "(group:artifact:version[:classifier][@extension])",
                                                  "names[0]"));
}

TEST(GavJson, AloneInATextOrAnEntry) {
    auto eof = json::from_text<Gav>("  ");
    ASSERT_FALSE(eof);
    // Both spaces are consumed before the input runs out, which gives column 2.
    EXPECT_EQ(eof.error().text(), "EOF while parsing a value at line 1 column 2");
    auto bad = json::from_text<Gav>(R"("g:a")");
    ASSERT_FALSE(bad);
    // The text is five characters with its quotes, so column 5 is the closing quote: the
    // coordinate is judged once the whole string has been read.
    EXPECT_EQ(bad.error().text(), kInvalid + " at line 1 column 5");
    // The word after the value does not make from_stream fail, because it takes one value and does
    // not require the input to end there.
    kinds::OneByteStream stream(R"( "g:a:v@jar" trailing)");
    auto ok = json::from_stream<Gav>(stream);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "g:a:v");
}

}  // namespace

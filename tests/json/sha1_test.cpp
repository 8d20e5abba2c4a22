// SHA-1 digests as 40 hex digits.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "kinds.hpp"
#include "samples.hpp"

namespace {

namespace json = qls::json;

TEST(Sha1, ParseAcceptsExactlyFortyHexDigits) {
    auto d = json::parse_sha1_hex("0123456789ABCDEFabcdef0123456789abcdef01");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[0], 0x01);
    // Two digits make one byte, high digit first: the text begins 01 23 45 67 89 AB CD EF, so byte
    // 7 is EF.
    EXPECT_EQ((*d)[7], 0xEF);
    EXPECT_EQ(json::sha1_hex(*d), "0123456789abcdefabcdef0123456789abcdef01");
    // The texts of 0, 39 and 41 characters fail by length. The others are 40 bytes long and fail
    // by content: a g, a space, the x of a 0x prefix, and a two-byte UTF-8 character.
    const std::string bad[] = {
        "", std::string(39, 'a'), std::string(41, 'a'), std::string(39, 'a') + "g", std::string(39, 'a') + " ",
        "0x" + std::string(38, 'a'), std::string(38, 'a') + "\xc3\xa9",
    };
    for (const std::string& t : bad) {
        EXPECT_FALSE(json::parse_sha1_hex(t)) << t;
        auto v = json::visit_sha1_str(t);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error(), "invalid bytes string (40 hex characters)");
    }
}

TEST(Sha1, EveryByteAtEveryPosition) {
    // Digits are decoded in blocks; each byte value is tried at each of the 40 places, in a
    // digest whose other digits differ from place to place.
    const std::string_view hex = "0123456789abcdefABCDEF";
    const std::string base = "f00dfeed0123456789abcdefABCDEF9876543210";
    for (std::size_t at = 0; at < 40; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = base;
            text[at] = static_cast<char>(byte);
            auto d = json::parse_sha1_hex(text);
            bool digit = byte != 0 && hex.find(static_cast<char>(byte)) != std::string_view::npos;
            ASSERT_EQ(d.has_value(), digit) << "byte " << byte << " at " << at;
            if (!digit) continue;
            std::string lower = text;
            // sha1_hex writes lower case, so the expected text is folded before the comparison.
            // The cast to unsigned char keeps the argument in the range that tolower accepts.
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            ASSERT_EQ(json::sha1_hex(*d), lower) << "byte " << byte << " at " << at;
        }
    }
}

TEST(Sha1, MemberTexts) {
    for (kinds::Kind k : kinds::all) {
        // The escape stands for one a, so there are 40 digits only after decoding, though 45 bytes
        // lie between the quotes. A length check on the raw bytes would refuse this document.
        auto ok = kinds::read_as<qls::Sha1>(k, "\"\\u0061" + std::string(39, 'a') + "\"");
        ASSERT_TRUE(ok.value) << ok.text;
        EXPECT_EQ(json::sha1_hex(*ok.value), std::string(40, 'a'));
        EXPECT_EQ(kinds::read_as<qls::Sha1>(k, "5").message,
                  "invalid type: integer `5`, expected a bytes string (40 hex characters) at line 1 column 1");
        EXPECT_EQ(kinds::read_as<qls::Sha1>(k, "null").message,
                  "invalid type: null, expected a bytes string (40 hex characters) at line 1 column 4");
        EXPECT_EQ(kinds::read_as<qls::Sha1>(k, "\"abc\"").message,
                  "invalid bytes string (40 hex characters) at line 1 column 5");
        // An optional digest takes null as none.
        auto none = kinds::read_as<sample::Download>(k, "{\"url\":\"u\",\"sha1\":null}");
        ASSERT_TRUE(none.value);
        EXPECT_FALSE(none.value->sha1);
    }
    // A digest held in a Value goes through a function of its own, which must take upper case as
    // well.
    auto content = json::from_text<json::Value>("\"" + std::string(40, 'B') + "\"");
    ASSERT_TRUE(content);
    auto upper = json::deserialize_sha1_content(*content);
    ASSERT_TRUE(upper);
    EXPECT_EQ(json::sha1_hex(*upper), std::string(40, 'b'));
    // The wording is that of the document readers above, but without a line and column.
    EXPECT_EQ(json::deserialize_sha1_content(json::Value::of_bool(true)).error().text(),
              "invalid type: boolean `true`, expected a bytes string (40 hex characters)");
}

}  // namespace

/*
 * Checks parsing, printing, name-based creation and ordering of UUIDs. Accepted spellings must all
 * lead to the same lowercase output, and refused ones must give an error that starts with the
 * right reason. Name-based ids are compared with fixed expected values.
 */
#include "core/uuid.hpp"

#include <gtest/gtest.h>

namespace {

using qls::Uuid;

TEST(Uuid, AcceptsEveryWrittenForm) {
    // The one value behind all the spellings below; case, braces and the "urn:uuid:" prefix leave
    // no trace in it.
    const std::string want = "b50ad385-829d-3141-a216-7e7d7539ba7f";
    for (const char* text : {
             "b50ad385829d3141a2167e7d7539ba7f",
             "B50AD385829D3141A2167E7D7539BA7F",
             "b50ad385-829d-3141-a216-7e7d7539ba7f",
             "B50ad385-829D-3141-A216-7e7d7539BA7F",
             "{b50ad385-829d-3141-a216-7e7d7539ba7f}",
             "urn:uuid:b50ad385-829d-3141-a216-7e7d7539ba7f",
             "urn:uuid:B50AD385-829D-3141-A216-7E7D7539BA7F",
         }) {
        auto u = Uuid::parse(text);
        ASSERT_TRUE(u) << text << ": " << u.error();
        EXPECT_EQ(u->hyphenated(), want) << text;
        EXPECT_EQ(u->simple(), "b50ad385829d3141a2167e7d7539ba7f") << text;
    }
}

TEST(Uuid, RefusesOtherForms) {
    struct Case {
        const char* text;
        const char* error_start;
    };
    // The length is judged by the forms that exist: 32 digits followed by "0000" make 36
    // characters, the length of the hyphenated form, so the missing hyphens are reported and not
    // the length. Misplaced hyphens are reported the same way.
    for (const Case& c : {
             Case{"b50ad385829d3141a2167e7d7539ba7", "invalid length"},   // 31 digits
             Case{"b50ad385829d3141a2167e7d7539ba7f0", "invalid length"}, // 33
             Case{"", "invalid length"},
             Case{"b50ad385829d3141a2167e7d7539ba7g", "invalid character"},
             Case{"b50ad385-829d3141-a216-7e7d7539ba7f-", "invalid group structure"},
             Case{"b50ad385+829d-3141-a216-7e7d7539ba7f", "invalid character"},
             Case{"(b50ad385-829d-3141-a216-7e7d7539ba7f)", "invalid character"},
             Case{"{b50ad385-829d-3141-a216-7e7d7539ba7f]", "invalid character"},
             Case{"URN:UUID:b50ad385-829d-3141-a216-7e7d7539ba7f", "invalid character"},
             Case{"urn:uuid:b50ad385829d3141a2167e7d7539ba7f0000", "invalid group structure"},
             Case{"{b50ad385829d3141a2167e7d7539ba7f0000}", "invalid group structure"},
         }) {
        auto u = Uuid::parse(c.text);
        ASSERT_FALSE(u) << c.text;
        // Only the start is compared, because the rest of the message can vary with the input.
        EXPECT_TRUE(u.error().starts_with(c.error_start)) << c.text << " -> " << u.error();
    }
}

TEST(Uuid, ErrorNamesTheOffendingCharacterAndPlace) {
    auto u = Uuid::parse("b50ad385829d3141a2167e7d7539ba7g");
    ASSERT_FALSE(u);
    // Positions count from 1: the "g" is the last of 32 characters, at index 31.
    EXPECT_NE(u.error().find("`g` at 32"), std::string::npos) << u.error();
}

TEST(Uuid, OfflinePlayerNamesGiveKnownIdentities) {
    // No namespace is passed here, unlike v3 below. The third group still starts with 3, the
    // version digit.
    EXPECT_EQ(Uuid::md5_name("OfflinePlayer:Notch").hyphenated(), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(Uuid::md5_name("OfflinePlayer:Steve").hyphenated(), "5627dd98-e6be-3c21-b8a8-e92344183641");
}

TEST(Uuid, NamespacedVersionsFollowTheStandardVectors) {
    // The DNS namespace vectors of RFC 4122 / RFC 9562 for "www.example.com".
    auto dns = Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(dns);
    EXPECT_EQ(Uuid::v3(*dns, "www.example.com").hyphenated(), "5df41881-3aed-3515-88a7-2f4a814cf09e");
    EXPECT_EQ(Uuid::v5(*dns, "www.example.com").hyphenated(), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
    // The version can be read back from the value; it is the 5 that opens the third group of the
    // text above.
    EXPECT_EQ(Uuid::v5(*dns, "www.example.com").version(), 5);
}

TEST(Uuid, NilAndOrdering) {
    EXPECT_TRUE(Uuid().is_nil());
    EXPECT_EQ(Uuid().hyphenated(), "00000000-0000-0000-0000-000000000000");
    auto a = Uuid::parse("00000000000000000000000000000001");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->is_nil());
    // A default value is all zeros, so it sorts before one that differs only in its last digit.
    EXPECT_LT(Uuid(), *a);
}

}  // namespace

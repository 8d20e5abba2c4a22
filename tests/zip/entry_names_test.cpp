// Entry names: decoded as extraction code reads them, and the unsafe kinds flagged for it.
#include "zip_test_support.hpp"

namespace qls::zip::testing {
namespace {

TEST(EntryNames, Cp437UnlessValidUtf8) {
    EXPECT_EQ(decode_name("caf\x82.txt"), "caf\xC3\xA9.txt");        // é from code page 437
    EXPECT_EQ(decode_name("na\xC3\xAFve.txt"), "na\xC3\xAFve.txt");  // valid UTF-8 stays
    EXPECT_EQ(decode_name("\xE2\x95\x90\xC3"), "\xCE\x93\xC3\xB2\xC3\x89\xE2\x94\x9C");  // cut UTF-8
    EXPECT_EQ(decode_name("\xED\xA0\x80"), "\xCF\x86\xC3\xA1\xC3\x87");  // a UTF-16 surrogate is not UTF-8
    EXPECT_EQ(decode_name("\xFF"), "\xC2\xA0");
}

TEST(EntryNames, UnsafeNamesAreFlagged) {
    struct Case {
        std::string_view name;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"META-INF/x.dll", 0},
        {"dots..so", 0},
        {"a/..b/c", 0},
        {"../evil.so", name_parent_ref},
        {"a/../x.dll", name_parent_ref},
        {"a\\..\\x.dll", name_parent_ref},
        {"a/..", name_parent_ref},
        {"..", name_parent_ref},
        {"/abs.so", name_absolute},
        {"\\win.dll", name_absolute},
        {"C:/x.dll", name_absolute},
        {"c:x.dll", name_absolute},
        {"/../x", name_absolute | name_parent_ref},
        {std::string_view("nul\0.so", 7), name_nul},
    };
    for (const Case& c : cases) EXPECT_EQ(check_name(c.name), c.flags) << c.name;
}

TEST(EntryNames, CommittedArchiveNames) {
    auto archive = Archive::open(data_path("names.zip"));
    ASSERT_TRUE(archive) << archive.error().text();
    const auto& e = archive->entries();
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0].name, "caf\xC3\xA9.txt");
    EXPECT_EQ(e[0].raw_name, "caf\x82.txt");
    EXPECT_EQ(e[1].name, "na\xC3\xAFve.txt");
    EXPECT_TRUE(e[0].has_safe_name());
    EXPECT_EQ(e[2].name_flags, name_parent_ref);
    EXPECT_EQ(e[3].name_flags, name_absolute);
    EXPECT_EQ(e[4].name_flags, name_absolute);
    EXPECT_EQ(e[5].name_flags, name_parent_ref);
    EXPECT_EQ(e[6].name_flags, name_absolute);
    EXPECT_EQ(e[7].name, std::string("nul\0.so", 7));
    EXPECT_EQ(e[7].name_flags, name_nul);
    EXPECT_TRUE(e[8].has_safe_name());
    // Lookup goes by the decoded name; unsafe entries still read, the caller decides.
    EXPECT_EQ(archive->find("caf\xC3\xA9.txt"), &e[0]);
    auto reader = archive->open_entry(std::string_view("../evil.so"));
    ASSERT_TRUE(reader);
    auto data = read_all(*reader);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "x");
}

}  // namespace
}  // namespace qls::zip::testing

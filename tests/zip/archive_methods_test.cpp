// Every committed archive, one per method and writing tool, is listed and read back whole.
#include <algorithm>
#include <set>

#include "zip_test_support.hpp"

namespace qls::zip::testing {
namespace {

// One row of the parameterized test; `file` also supplies the name of the test instance.
struct ArchiveCase {
    const char* file;
    std::uint16_t method;  // a method that words.txt must be compressed with
};

// A new archive needs a row here and has to contain the four files that the test compares with
// their sources under `src/`.
const ArchiveCase archive_cases[] = {
    {"7zz_stored.zip", 0},     {"7zz_deflate.zip", 8},     {"7zz_deflate64.zip", 9},
    {"7zz_bzip2.zip", 12},     {"7zz_lzma.zip", 14},       {"7zz_lzma_sized.zip", 14},       {"7zz_xz.zip", 95},
    {"7zz_ppmd.zip", 98},      {"python_stored.zip", 0},   {"python_deflate.zip", 8},
    {"python_bzip2.zip", 12},  {"python_lzma.zip", 14},    {"infozip_deflate.zip", 8},
    {"infozip_zip64.zip", 8},  {"jdk.jar", 8},             {"script_zstd.zip", 93},
    {"script_zip64.zip", 0},
};

// GoogleTest finds this through the parameter's namespace and prints the file name in failures
// instead of the struct's raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.file; }

// Instances are listed under `Committed/ArchiveMethods`, so the plain `TEST`s below with the same
// name form a separate suite.
class ArchiveMethods : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveMethods, ListsAndReadsEveryEntry) {
    const ArchiveCase& c = GetParam();
    auto archive = Archive::open(data_path(c.file));
    ASSERT_TRUE(archive) << archive.error().text();

    const Entry* words = archive->find("words.txt");
    ASSERT_NE(words, nullptr);
    // Without this check a writing tool that fell back to another method would leave the row
    // passing while its decoder was never run.
    EXPECT_EQ(words->method, c.method);

    // Only the presence of the four names is checked; an archive may hold more, such as directory
    // entries.
    std::set<std::string> names;
    for (const Entry& e : archive->entries()) names.insert(e.name);
    for (const char* want : {"hello.txt", "words.txt", "empty.txt", "dir/profile.json"})
        EXPECT_TRUE(names.count(want)) << want;

    for (const char* name : {"hello.txt", "words.txt", "empty.txt", "dir/profile.json"}) {
        // An odd chunk size crosses every internal buffer boundary at a different place.
        for (std::size_t chunk : {std::size_t{7}, std::size_t{65536}}) {
            auto reader = archive->open_entry(std::string_view(name));
            ASSERT_TRUE(reader) << name << ": " << reader.error().text();
            auto content = read_all(*reader, chunk);
            ASSERT_TRUE(content) << name << ": " << content.error().text();
            EXPECT_EQ(*content, slurp(data_path(std::string("src/") + name))) << name;
            // The position counts uncompressed bytes handed out, so at the end it equals the
            // content's length.
            EXPECT_EQ(reader->position(), content->size());
            // The end stays the end.
            char b;
            auto again = reader->read(&b, 1);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, 0u);
        }
    }
    // The second pass reaches the entries that the list above doesn't name. They have no source
    // file to compare with, so only a clean read and the declared size are checked.
    for (const Entry& e : archive->entries()) {
        auto reader = archive->open_entry(e);
        ASSERT_TRUE(reader) << e.name << ": " << reader.error().text();
        auto content = read_all(*reader);
        ASSERT_TRUE(content) << e.name << ": " << content.error().text();
        EXPECT_EQ(content->size(), e.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, ArchiveMethods, ::testing::ValuesIn(archive_cases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "7zz_xz.zip" becomes "7zz_xz_zip". The cast matters because
                             // `std::isalnum` is undefined for negative `char` values.
                             std::string n = info.param.file;
                             std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return n;
                         });

// Plain deflate reaches back at most 32768 bytes and copies at most 258 at a time; Deflate64
// allows 65536 and 65538. A distance of 40000 therefore needs the wider window, and a run of 70000
// is longer than even one of its longest copies.
TEST(ArchiveMethods, Deflate64UsesItsWideWindowAndLongLengths) {
    auto archive = Archive::open(data_path("7zz_deflate64.zip"));
    ASSERT_TRUE(archive) << archive.error().text();
    auto far = archive->open_entry(std::string_view("far.bin"));
    ASSERT_TRUE(far);
    // With chunks of 1000 the copied half refers to output delivered many reads earlier, so the
    // decoder has to keep its own history and can't look in the caller's buffer.
    auto data = read_all(*far, 1000);
    ASSERT_TRUE(data) << data.error().text();
    ASSERT_EQ(data->size(), 80000u);
    EXPECT_EQ(data->substr(0, 40000), data->substr(40000));  // copies from 40000 bytes back

    auto run = archive->open_entry(std::string_view("run.bin"));
    ASSERT_TRUE(run);
    data = read_all(*run);
    ASSERT_TRUE(data) << data.error().text();
    EXPECT_EQ(*data, std::string(70000, 'A'));
}

// The end of a zstd frame is not the end of the entry. A decoder that stopped at the first one
// would return just the 12 bytes of "first frame\n"; chunks of 5 also put that boundary inside a
// chunk.
TEST(ArchiveMethods, ZstdEntryOfTwoFramesReadsBoth) {
    auto archive = Archive::open(data_path("script_zstd.zip"));
    ASSERT_TRUE(archive);
    auto reader = archive->open_entry(std::string_view("frames.txt"));
    ASSERT_TRUE(reader);
    auto data = read_all(*reader, 5);
    ASSERT_TRUE(data) << data.error().text();
    EXPECT_EQ(*data, "first frame\nsecond frame\n");
}

TEST(ArchiveMethods, JdkJarHasManifestFirstAndDataDescriptors) {
    auto archive = Archive::open(data_path("jdk.jar"));
    ASSERT_TRUE(archive);
    ASSERT_GE(archive->size(), 2u);
    EXPECT_EQ(archive->entries()[0].name, "META-INF/");
    EXPECT_TRUE(archive->entries()[0].is_directory());
    EXPECT_EQ(archive->entries()[1].name, "META-INF/MANIFEST.MF");
    EXPECT_TRUE(archive->entries()[1].flags & 8u);  // sizes only in the central directory
    auto reader = archive->open_entry(archive->entries()[1]);
    ASSERT_TRUE(reader);
    auto text = read_all(*reader);
    ASSERT_TRUE(text);
    // `rfind` with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text->rfind("Manifest-Version: 1.0", 0), 0u);
}

// In zip64 a 32-bit field holds 0xFFFFFFFF as a marker, and the real value stands in the extra
// field. A reader that took the marker for the value would fail the comparisons below. The sizes
// are equal because the entry is stored, and the offset is above 0 because another entry comes
// first.
TEST(ArchiveMethods, Zip64ValuesComeFromTheExtraField) {
    auto archive = Archive::open(data_path("script_zip64.zip"));
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ(archive->size(), 4u);
    const Entry& words = archive->entries()[1];
    EXPECT_EQ(words.name, "words.txt");
    EXPECT_EQ(words.size, slurp(data_path("src/words.txt")).size());
    EXPECT_EQ(words.compressed_size, words.size);
    EXPECT_GT(words.local_header_offset, 0u);
}

}  // namespace
}  // namespace qls::zip::testing

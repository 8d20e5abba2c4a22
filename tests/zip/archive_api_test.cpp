// Lookup, reader lifetime and the boxed error form upper layers use.
#include "zip_test_support.hpp"

namespace qls::zip::testing {
namespace {

// The boxed error has two levels: the ZIP error outside, and inside it the operating system's
// reason, which callers can ask for through `cause()`.
TEST(ArchiveApi, MissingFileIsAnIoErrorWithTheOsCause) {
    auto archive = Archive::open(data_path("no-such.zip"));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, ZipErrorKind::io);
    const AnyError boxed = to_any_error(archive.error());
    EXPECT_EQ(boxed.kind(), ErrorKind::zip);
    ASSERT_NE(boxed.cause(), nullptr);
    EXPECT_EQ(boxed.cause()->kind(), ErrorKind::io);
    EXPECT_EQ(boxed.cause()->io_kind(), IoKind::not_found);
}

// Reported as a bad archive rather than an I/O failure, hence no cause inside the boxed error.
TEST(ArchiveApi, DirectoryIsNotAnArchive) {
    auto archive = Archive::open(QLS_TEST_DATA);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().kind, ZipErrorKind::invalid_archive);
    EXPECT_EQ(to_any_error(archive.error()).cause(), nullptr);
}

TEST(ArchiveApi, LookupByExactName) {
    auto archive = Archive::open(data_path("python_deflate.zip"));
    ASSERT_TRUE(archive);
    // `find()` returns a pointer to the element of `entries()` itself, so addresses can be
    // compared. Case and a leading slash both count in the name.
    EXPECT_EQ(archive->find("hello.txt"), &archive->entries()[1]);
    EXPECT_EQ(archive->find("Hello.txt"), nullptr);
    EXPECT_EQ(archive->find("/hello.txt"), nullptr);
    EXPECT_TRUE(archive->find("dir/")->is_directory());
    auto missing = archive->open_entry(std::string_view("install_profile.json"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ZipErrorKind::not_found);
    EXPECT_EQ(to_any_error(missing.error()).text(), "no such entry in ZIP archive: install_profile.json");
    // Valid indexes end at `size() - 1`; one past that gives an error value.
    EXPECT_FALSE(archive->open_entry(archive->size()));
}

// The readers are moved into optionals outside the block, and the archive is destroyed at its
// closing brace. All reads come after that, so a reader must not depend on the `Archive` object.
TEST(ArchiveApi, ReaderOutlivesItsArchiveAndReadersAreIndependent) {
    std::optional<EntryReader> words;
    std::optional<EntryReader> hello;
    {
        auto archive = Archive::open(data_path("7zz_xz.zip"));
        ASSERT_TRUE(archive);
        auto w = archive->open_entry(std::string_view("words.txt"));
        auto h = archive->open_entry(std::string_view("hello.txt"));
        ASSERT_TRUE(w && h);
        words.emplace(std::move(*w));
        hello.emplace(std::move(*h));
    }
    char buf[10];
    // Takes at most 10 bytes, then the other reader runs to its end. If the two shared a file
    // position or decoder state, the start kept in `buf` plus the rest would not equal the source
    // file.
    auto got = words->read(buf, sizeof buf);  // interleaved with the other reader
    ASSERT_TRUE(got);
    auto rest_hello = read_all(*hello);
    ASSERT_TRUE(rest_hello);
    EXPECT_EQ(*rest_hello, "Hello, jar!\n");
    auto rest_words = read_all(*words);
    ASSERT_TRUE(rest_words) << rest_words.error().text();
    EXPECT_EQ(std::string(buf, *got) + *rest_words, slurp(data_path("src/words.txt")));
    EXPECT_EQ(words->entry().name, "words.txt");
}

}  // namespace
}  // namespace qls::zip::testing

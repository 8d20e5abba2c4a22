/*
 * Runs check_file on real files in a scratch directory: a table of sizes, digests and missing_ok
 * values, a huge sparse file, and paths that cannot be checked. The result has two layers: true or
 * false tells whether the file passes, while an error means that the check itself failed. A
 * missing file belongs to the first layer, with missing_ok as the answer.
 */
#include "base/check_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "jvm_fake_java.hpp"
#include "support/prerequisite.hpp"

namespace qls::base {
namespace {

using test::ScratchDir;

// Turns two hex digits at a time into one byte: for "a999..." the first byte is 0xa9 (169) and the
// second 0x99 (153). It needs 40 digits; a shorter text throws, and digits past the 40th are
// ignored.
Sha1 sha1_of_hex(std::string_view hex) {
    Sha1 out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return out;
}

const Sha1 kAbc = sha1_of_hex("a9993e364706816aba3e25717850c26c9cd0d89d");
// One million times "a": the content spans several reads.
const Sha1 kMillionA = sha1_of_hex("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
// A well-formed digest that differs from those of the test files.
const Sha1 kOther = sha1_of_hex("0000000000000000000000000000000000000001");

// The temporary stream closes at the end of the statement, so the content is written out before a
// check looks at the file.
void write_file(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

// One call of check_file and its expected answer. An empty size or sha1 means that nothing is
// expected of that property.
struct Case {
    const char* name;
    const char* file;  // in the scratch dir: "abc" (3 bytes), "million" (1e6 bytes), "dir", "missing"
    std::optional<std::uint32_t> size;
    std::optional<Sha1> sha1;
    bool missing_ok;
    bool valid;
};

TEST(CheckFile, AnswersBySizeAndDigest) {
    ScratchDir s;
    write_file(s / "abc", "abc");
    write_file(s / "million", std::string(1000000, 'a'));
    std::filesystem::create_directory(s / "dir");
    const Case cases[] = {
        {"missing without digest, missing_ok false", "missing", 3, std::nullopt, false, false},
        {"missing without digest, missing_ok true", "missing", 3, std::nullopt, true, true},
        {"missing with digest, missing_ok false", "missing", 3, kAbc, false, false},
        {"missing with digest, missing_ok true", "missing", std::nullopt, kAbc, true, true},
        {"existing file, nothing expected", "abc", std::nullopt, std::nullopt, false, true},
        {"missing_ok does not change an existing file's answer", "abc", 4, std::nullopt, true, false},
        {"size only, equal", "abc", 3, std::nullopt, false, true},
        {"size only, different", "abc", 2, std::nullopt, false, false},
        {"digest only, equal", "abc", std::nullopt, kAbc, false, true},
        {"digest only, different", "abc", std::nullopt, kOther, false, false},
        {"size and digest, equal", "abc", 3, kAbc, false, true},
        {"right size, wrong digest", "abc", 3, kOther, false, false},
        {"right digest, wrong size", "abc", 4, kAbc, false, false},
        {"content read in several parts", "million", 1000000, kMillionA, false, true},
        {"a directory passes the metadata check", "dir", std::nullopt, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        const auto result = check_file(s / c.file, c.size, c.sha1, c.missing_ok);
        // Even a missing file has to give a value here and not an error, whatever missing_ok says.
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(*result, c.valid) << c.name;
    }
}

// The bytes this process has read so far (its "rchar" count), if the kernel keeps it.
std::optional<std::uint64_t> bytes_read_so_far() {
    // The file consists of "name: number" pairs. Reading by whitespace leaves the colon on the
    // name, hence the comparison with "rchar:". If the file cannot be opened, the loop does not
    // run and the result is empty.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

TEST(CheckFile, AnotherSizeIsAnsweredWithoutReadingTheContent) {
    ScratchDir s;
    // A sparse file of 1 GiB: not one block of it is to be read.
    const auto file = s / "huge";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file to 1073741824 bytes without writing any. The outcome is kept in a
    // flag so that the descriptor is closed before the test can be skipped.
    const bool sized = ::ftruncate(fd, off_t{1} << 30) == 0;
    ::close(fd);
    if (!sized) QLS_SKIP_FOR("no sparse files of 1 GiB here");
    const auto before = bytes_read_so_far();
    if (!before) QLS_SKIP_FOR("no read counts in /proc/self/io here");
    // A digest is given as well, so the content would matter if the sizes agreed. Expecting 3
    // bytes already settles the answer; hashing the file would raise the count by about 1 GiB, far
    // over the limit below.
    const auto result = check_file(file, 3, kAbc, false);
    const auto after = bytes_read_so_far();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    ASSERT_TRUE(after);
    // Only the count's own text was read in between.
    EXPECT_LT(*after - *before, 4096u);
}

// A path below the plain file "abc" is not the same as a missing file: the system reports that a
// part of it is no directory. The directory "dir" passes without a digest, as in the table above,
// but fails once its content has to be read.
TEST(CheckFile, OtherFailuresNameTheCheckedFile) {
    ScratchDir s;
    write_file(s / "abc", "abc");
    std::filesystem::create_directory(s / "dir");
    struct Failure {
        const char* name;
        std::filesystem::path file;
        std::optional<Sha1> sha1;
        IoKind kind;
    };
    const Failure failures[] = {
        {"a file used as a directory, metadata", s / "abc" / "x", std::nullopt, IoKind::other},
        {"a file used as a directory, content", s / "abc" / "x", kAbc, IoKind::other},
        {"a directory's content cannot be read", s / "dir", kAbc, IoKind::other},
    };
    for (const Failure& f : failures) {
        // missing_ok covers missing files alone, so it must not turn these errors into an answer.
        for (const bool missing_ok : {false, true}) {
            const auto result = check_file(f.file, std::nullopt, f.sha1, missing_ok);
            ASSERT_FALSE(result.has_value()) << f.name;
            const Internal* internal = result.error().get_if<Internal>();
            ASSERT_NE(internal, nullptr) << f.name;
            // The origin carries the full path that was checked, and the I/O error is kept inside
            // it.
            EXPECT_EQ(internal->origin, "check file: " + f.file.string()) << f.name;
            EXPECT_EQ(internal->error.kind(), ErrorKind::io) << f.name;
            EXPECT_EQ(internal->error.io_kind(), f.kind) << f.name;
        }
    }
}

}  // namespace
}  // namespace qls::base

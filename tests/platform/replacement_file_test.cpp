/*
 * Checks that a file is replaced in one step: new content goes to a temporary next to the target,
 * and commit puts it in place. Failed and abandoned attempts must leave the old target and no
 * stray files, which entries() detects by counting names. copy_replacing must also leave the
 * target alone on failure, and carries the source's mode over.
 */
#include "platform/replacement_file.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t entries(const fs::path& dir) {
    // Counts one level only, so busy/x below does not add to the total.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplacementFile, TheTargetChangesOnlyAtCommit) {
    ScratchDir s;
    const fs::path target = s / "lib.so";
    std::ofstream(target) << "old";
    {
        auto file = ReplacementFile::create(target);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->temporary().parent_path(), s.path());
        ASSERT_TRUE(file->write("new", 3));
        EXPECT_EQ(read(target), "old");
        // dropped without commit: the temporary goes, the target stays
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(s.path()), 1u);

    auto file = ReplacementFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("new", 3));
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(entries(s.path()), 1u);
}

TEST(ReplacementFile, AFailedRenameLeavesNoTemporaryAndLongNamesFit) {
    ScratchDir s;
    fs::create_directory(s / "busy");
    std::ofstream(s / "busy/x") << "keeps the directory from being replaced";
    auto file = ReplacementFile::create(s / "busy");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->commit());
    // The file object is still alive here, so the failed commit itself must have removed the
    // temporary.
    EXPECT_EQ(entries(s.path()), 1u);

    // 253 characters, close to the usual limit of 255: a temporary named by adding more than two
    // characters to this would not fit.
    const fs::path long_name = s / (std::string(250, 'n') + ".so");
    auto long_file = ReplacementFile::create(long_name);
    ASSERT_TRUE(long_file) << long_file.error().text();
    ASSERT_TRUE(long_file->commit());
    EXPECT_TRUE(fs::exists(long_name));
}

TEST(CopyReplacing, CopiesContentAndModeOverAnExistingFile) {
    ScratchDir s;
    const fs::path source = s / "src";
    std::string big(300 * 1024, 'x');
    // In a run of equal bytes a shifted block would go unnoticed; the odd one gives it away.
    big[12345] = 'y';
    std::ofstream(source, std::ios::binary) << big;
    ::chmod(source.c_str(), 0750);
    std::ofstream(s / "dst") << "old";
    ASSERT_TRUE(copy_replacing(source, s / "dst"));
    EXPECT_EQ(read(s / "dst"), big);
    struct stat st {};
    ASSERT_EQ(::stat((s / "dst").c_str(), &st), 0);
    // The umask can be read only by setting it, so it is put back at once. With 022 the expected
    // mode stays 0750, with 077 it is 0700.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0750u & ~mask);

    EXPECT_FALSE(copy_replacing(s / "missing", s / "dst"));
    EXPECT_FALSE(copy_replacing(s.path(), s / "dst2"));  // a directory is no file to copy
    EXPECT_EQ(read(s / "dst"), big);
    EXPECT_FALSE(fs::exists(s / "dst2"));
}

}  // namespace
}  // namespace qls::platform

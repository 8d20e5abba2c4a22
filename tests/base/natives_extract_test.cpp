/*
 * Checks how native libraries get from archives and loose files into a directory of their own. The
 * name rules are tested as plain functions: which archive entry is taken, what counts as an
 * archive and how a copied file's name is cut. The extraction tests build small archives in a
 * scratch directory, run extract_natives and look at the names, contents and inodes left on disk,
 * or at the origin text of the error. Repeated runs rely on the directory name coming from the
 * version and the file paths, not from file contents, so a rewritten archive lands in the same
 * directory.
 */
#include "base/natives.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_steps_support.hpp"
#include "zip/zip_builder.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::origin_of;
using test::read_file;
using test::ScratchDir;
using test::write_file;
using zip::testing::BuildEntry;
using zip::testing::build_zip;

// In the ZIP format method 8 is deflate and 0 is stored; the empty directory entry below passes 0.
BuildEntry entry(std::string name, std::string data, std::uint16_t method = 8) {
    BuildEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return e;
}

// Some tests write the same path twice, to change an archive's contents while its path, and so the
// natives directory, stays the same.
fs::path write_zip(const fs::path& file, const std::vector<BuildEntry>& entries) {
    return write_file(file, build_zip(entries).bytes);
}

struct TargetCase {
    // A std::string and not a C string, because one case has a NUL byte in the middle of its name.
    std::string name;
    std::optional<std::string> entry;  // normalized entry path; nothing when not extracted
};

TEST(NativesEntryTarget, ExtractsOnlyLibrariesUnderTheirLastPart) {
    // Names resolve part by part: in a/./b/../c.so the dot is dropped and the two dots take back
    // b, leaving a/c.so. In a/../../evil.so the first pair takes back a and the second would climb
    // above the root, so nothing is extracted. Backslashes count as separators on every platform.
    const TargetCase cases[] = {
        {"libgood.so", "libgood.so"},
        {"META-INF/x.dll", "META-INF/x.dll"},
        {"a/../x.dll", "x.dll"},
        {"a\\b\\c.dylib", "a/b/c.dylib"},
        {"./x.so", "x.so"},
        {"a/./b/../c.so", "a/c.so"},
        {"a//b.so", "a/b.so"},
        {"1:x.so", "1:x.so"},  // a digit and a colon are no drive
        {"..so", "..so"},      // the last dot begins the extension
        {"../evil.so", std::nullopt},
        {"..\\evil.so", std::nullopt},
        {"a/../../evil.so", std::nullopt},
        {"/abs.so", std::nullopt},
        {"\\abs.so", std::nullopt},
        {"\\\\server\\share\\x.so", std::nullopt},
        {"C:/x.dll", std::nullopt},
        {"c:x.dll", std::nullopt},
        {"x.DLL", std::nullopt},  // extensions are compared as written
        {"x.So", std::nullopt},
        {"Foo.class", std::nullopt},
        {"x.so.sha1", std::nullopt},
        {"libx.so.1", std::nullopt},
        {".so", std::nullopt},  // a leading dot begins no extension
        {"dir.so/", std::nullopt},  // directory entries are no files
        {"dir.so\\", std::nullopt},
        {"a/..", std::nullopt},
        {"", std::nullopt},
        {std::string("x\0.so", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = natives_entry_target(c.name);
        // Stopping here when the two disagree means that c.entry holds a value whenever the target
        // does, so it can be dereferenced below.
        ASSERT_EQ(target.has_value(), c.entry.has_value()) << '"' << c.name << '"';
        if (!target) continue;
        EXPECT_EQ(target->entry, *c.entry) << c.name;
        // The file name is the last part alone: META-INF/x.dll gives x.dll, while entry keeps the
        // whole normalized path.
        EXPECT_EQ(target->file_name, fs::path(*c.entry).filename().string()) << c.name;
    }
}

TEST(NativesNames, ArchivesAndCopyNames) {
    EXPECT_TRUE(is_natives_archive("lwjgl-natives-linux.jar"));
    EXPECT_TRUE(is_natives_archive("n.zip"));
    EXPECT_FALSE(is_natives_archive("n.JAR"));
    EXPECT_FALSE(is_natives_archive(".jar"));
    EXPECT_FALSE(is_natives_archive("jar"));
    // The cut falls after the last .so that is followed by a dot: libfoo.so.1.2 loses .1.2, and
    // a.so.b.so.c loses just .c. In libsox.sop a p follows, so the name stays whole.
    EXPECT_EQ(natives_copy_name("libfoo.so.1.2"), "libfoo.so");
    EXPECT_EQ(natives_copy_name("libx.so.1"), "libx.so");
    EXPECT_EQ(natives_copy_name("a.so.b.so.c"), "a.so.b.so");
    EXPECT_EQ(natives_copy_name("lwjgl.dll"), "lwjgl.dll");
    EXPECT_EQ(natives_copy_name("libfoo.so"), "libfoo.so");
    EXPECT_EQ(natives_copy_name("libsox.sop"), "libsox.sop");
}

// The jar of the issue: unsafe, wrongly cased and directory entries beside good ones.
std::vector<BuildEntry> mixed_jar(const std::string& good) {
    // Two entries should come out, libgood.so and libnested.so. The caller chooses the contents of
    // the first, so that two runs can be told apart.
    return {
        entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
        entry("../evil.so", "evil"),
        entry("..\\evil2.so", "evil"),
        entry("/tmp/abs.so", "evil"),
        entry("x.DLL", "upper"),
        entry("dir.so/", "", 0),
        entry("libgood.so", good),
        entry("META-INF/natives/libnested.so", "nested"),
        entry("org/lwjgl/Lib.class", "class"),
        entry("libgood.so.sha1", "0123"),
    };
}

TEST(ExtractNatives, WritesOnlyTheAllowedEntriesAndNothingOutside) {
    ScratchDir s;
    const fs::path jar = write_zip(s / "libs/natives.jar", mixed_jar("good"));
    // Both lists are mutable because extract_natives replaces their paths with the canonical ones.
    std::vector<fs::path> class_files{write_file(s / "libs/client.jar", "c")};
    std::vector<fs::path> natives_files{jar};

    // Neither deep nor deep/bin exists yet; the call makes both.
    auto dir = extract_natives(s / "deep/bin", "1.8.9", class_files, natives_files);
    ASSERT_TRUE(dir) << origin_of(dir.error());
    EXPECT_EQ(dir->parent_path(), s / "deep/bin");
    // libnested.so lay under META-INF/natives in the archive, and those directories are dropped.
    EXPECT_EQ(names_in(*dir), (std::set<std::string>{"libgood.so", "libnested.so"}));
    EXPECT_EQ(read_file(*dir / "libgood.so"), "good");
    EXPECT_EQ(read_file(*dir / "libnested.so"), "nested");
    // Nothing beside the natives directory, its parents or the inputs.
    EXPECT_EQ(names_in(s / "deep/bin"), (std::set<std::string>{dir->filename().string()}));
    EXPECT_EQ(names_in(s / "deep"), (std::set<std::string>{"bin"}));
    EXPECT_EQ(names_in(s.path()), (std::set<std::string>{"deep", "libs"}));
    // This path lies outside the scratch directory and may exist for other reasons, so a file
    // there counts as a failure only with the archive's contents.
    EXPECT_FALSE(fs::exists("/tmp/abs.so") && read_file("/tmp/abs.so") == "evil");
}

TEST(ExtractNatives, ASecondRunReplacesFilesWithoutTouchingTheOldOnes) {
    ScratchDir s;
    const fs::path jar = write_zip(s / "n.jar", mixed_jar("first"));
    std::vector<fs::path> classes{write_file(s / "client.jar", "c")};
    std::vector<fs::path> natives{jar};
    auto dir = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(dir);

    // A running game keeps the library it has open: the new one is a new file.
    const int held = ::open((*dir / "libgood.so").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(held, &before), 0);

    write_zip(jar, mixed_jar("second run"));
    auto again = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *dir);  // same file set, same directory
    EXPECT_EQ(read_file(*dir / "libgood.so"), "second run");
    struct stat after {};
    ASSERT_EQ(::stat((*dir / "libgood.so").c_str(), &after), 0);
    // The open descriptor keeps the first inode in use, so its number cannot be given to the new
    // file, and differing numbers show a replacement instead of a write into the old file.
    EXPECT_NE(after.st_ino, before.st_ino);
    // Sixteen zeroed bytes leave a terminator after the five bytes read, which the string
    // comparison needs.
    char old[16] = {};
    EXPECT_EQ(::pread(held, old, sizeof old, 0), 5);
    EXPECT_STREQ(old, "first");
    ::close(held);
    EXPECT_EQ(names_in(*dir), (std::set<std::string>{"libgood.so", "libnested.so"}));
}

TEST(ExtractNatives, ABrokenEntryKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir s;
    const fs::path jar = write_zip(s / "n.jar", {entry("libgood.so", "old")});
    std::vector<fs::path> classes;
    std::vector<fs::path> natives{jar};
    auto dir = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(dir);

    // This name normalizes to libgood.so, so the entry aims at the file of the first run, and the
    // error gives the normalized name.
    BuildEntry broken = entry("sub/../libgood.so", "new content");
    // A checksum that does not fit the data makes the entry fail although its name is acceptable.
    broken.crc = 1;
    write_zip(jar, {broken});
    auto failed = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_FALSE(failed);
    // The call works with canonical paths, so the origin names the archive that way even when the
    // scratch directory is reached through a link.
    const fs::path canonical_jar = fs::canonical(jar);
    EXPECT_EQ(origin_of(failed.error()),
              "extract: libgood.so, from: " + canonical_jar.string() + ", to: " + (*dir / "libgood.so").string());
    const auto* failed_internal = failed.error().get_if<Internal>();
    ASSERT_TRUE(failed_internal);
    EXPECT_EQ(failed_internal->error.kind(), ErrorKind::zip);
    EXPECT_EQ(read_file(*dir / "libgood.so"), "old");
    EXPECT_EQ(names_in(*dir), (std::set<std::string>{"libgood.so"}));
}

TEST(ExtractNatives, OtherNativesFilesAreCopiedUnderTheirCutName) {
    ScratchDir s;
    std::vector<fs::path> classes;
    // The archive check is case-sensitive, so n.JAR is copied as it is and its contents need not
    // be an archive. The version suffix of libx.so.1 is cut.
    std::vector<fs::path> natives{write_file(s / "in/lwjgl.dll", "dll"), write_file(s / "in/libx.so.1", "x1"),
                                  write_file(s / "in/n.JAR", "not read as an archive")};
    auto dir = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(dir) << origin_of(dir.error());
    EXPECT_EQ(names_in(*dir), (std::set<std::string>{"lwjgl.dll", "libx.so", "n.JAR"}));
    EXPECT_EQ(read_file(*dir / "libx.so"), "x1");
    EXPECT_EQ(read_file(*dir / "n.JAR"), "not read as an archive");
}

TEST(ExtractNatives, ReportsEachFailureWithItsOrigin) {
    ScratchDir s;
    // Class files are not unpacked, but their paths go into the directory name, so a missing one
    // is an error too.
    std::vector<fs::path> classes{s / "missing.jar"};
    std::vector<fs::path> natives;
    auto missing = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_FALSE(missing);
    EXPECT_EQ(origin_of(missing.error()), "canonicalize: " + (s / "missing.jar").string());
    const auto* missing_internal = missing.error().get_if<Internal>();
    ASSERT_TRUE(missing_internal);
    EXPECT_EQ(missing_internal->error.io_kind(), IoKind::not_found);

    // Without this the missing class file would make the next call fail too.
    classes.clear();
    natives = {write_file(s / "bad.jar", "this is no archive")};
    auto bad = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_FALSE(bad);
    // An archive that cannot be opened is reported by its path alone, with no operation in front.
    EXPECT_EQ(origin_of(bad.error()), fs::canonical(s / "bad.jar").string());
    const auto* bad_internal = bad.error().get_if<Internal>();
    ASSERT_TRUE(bad_internal);
    EXPECT_EQ(bad_internal->error.kind(), ErrorKind::zip);

    write_file(s / "file", "x");
    natives = {write_file(s / "in/lwjgl.dll", "dll")};
    auto blocked = extract_natives(s / "file/bin", "v", classes, natives);
    ASSERT_FALSE(blocked);
    // rfind with position 0 tests for a prefix, so the rest of the path, which may hold a UUID
    // that varies with the scratch directory, need not be known.
    EXPECT_EQ(origin_of(blocked.error()).rfind("create dir: " + (s / "file/bin").string(), 0), 0u)
        << origin_of(blocked.error());
}

TEST(ExtractNatives, CopyFailureNamesSourceAndDestination) {
    ScratchDir s;
    std::vector<fs::path> classes;
    std::vector<fs::path> natives{write_file(s / "in/lwjgl.dll", "dll")};
    // The first run tells the test the directory's name, which the second run uses again because
    // the file set is unchanged.
    auto dir = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_TRUE(dir);
    // A directory in the way cannot be replaced by a file.
    fs::remove(*dir / "lwjgl.dll");
    fs::create_directory(*dir / "lwjgl.dll");
    auto failed = extract_natives(s / "bin", "v", classes, natives);
    ASSERT_FALSE(failed);
    // The call made natives[0] canonical, so it matches the path in the origin.
    EXPECT_EQ(origin_of(failed.error()),
              "copy: " + natives[0].string() + ", to: " + (*dir / "lwjgl.dll").string());
    // The blocking directory is alone: the failed copy left no temporary beside it.
    EXPECT_EQ(names_in(*dir), (std::set<std::string>{"lwjgl.dll"}));
}

TEST(NativesDirName, StableForOneFileSetAndDifferentForAnother) {
    ScratchDir s;
    const fs::path client = write_file(s / "client.jar", "c");
    const fs::path lib = write_file(s / "lib.jar", "l");
    const fs::path natives_jar = write_zip(s / "n.jar", {entry("a.so", "a")});
    // The link points back at the scratch directory, which gives each file in it a second path.
    fs::create_directory_symlink(s.path(), s / "alias");

    std::vector<fs::path> classes{client, lib};
    std::vector<fs::path> natives{natives_jar};
    auto first = extract_natives(s / "bin", "1.20", classes, natives);
    ASSERT_TRUE(first);
    const std::string name = first->filename().string();
    // A hyphenated UUID has 36 characters, so with the five of the version prefix the name has 41.
    ASSERT_EQ(name.size(), std::string("1.20-").size() + 36);
    EXPECT_EQ(name.substr(0, 5), "1.20-");
    auto uuid = Uuid::parse(name.substr(5));
    ASSERT_TRUE(uuid);
    // Version 5 derives the UUID from a hash of its input, so equal input gives an equal name with
    // nothing stored between runs.
    EXPECT_EQ(uuid->version(), 5);
    EXPECT_EQ(uuid->hyphenated(), name.substr(5));  // lower case
    // The hashed text is the class file paths followed by the natives paths, with nothing between
    // them. A change to this order or to the namespace would give existing file sets new
    // directories.
    EXPECT_EQ(*uuid, Uuid::v5(natives_namespace, client.native() + lib.native() + natives_jar.native()));

    // The same files reached through another path are the same set, and the lists now hold
    // the canonical paths.
    std::vector<fs::path> aliased{s / "alias/client.jar", s / "alias/./lib.jar"};
    std::vector<fs::path> aliased_natives{s / "alias/n.jar"};
    auto same = extract_natives(s / "bin", "1.20", aliased, aliased_natives);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, *first);
    EXPECT_EQ(aliased, classes);
    EXPECT_EQ(aliased_natives, natives);

    const std::vector<fs::path> fewer{client};
    const std::vector<fs::path> reordered{lib, client};
    // The hash covers the joined text, so the order of the class files counts as well as their
    // number.
    EXPECT_NE(natives_dir_name("1.20", fewer, natives), name);
    EXPECT_NE(natives_dir_name("1.20", reordered, natives), name);
    EXPECT_NE(natives_dir_name("1.20", classes, {}), name);
    // The prefix 1.21- has five characters too, so both cuts leave the UUID, which does not depend
    // on the version.
    EXPECT_EQ(natives_dir_name("1.21", classes, natives).substr(5), name.substr(5));
}

}  // namespace
}  // namespace qls::base

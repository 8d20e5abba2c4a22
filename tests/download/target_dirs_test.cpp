#include "download/target_dirs.hpp"
#include "download/entry.hpp"
#include "download_fixture.hpp"

#include "platform/beneath.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace qls::download {
namespace {

namespace fs = std::filesystem;
using test::DownloadTest;
using test::Recorder;
using test::slurp;

bool same_dir(int fd, const fs::path& dir) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The files' folders beneath a confining folder as the tree stands when they are first
// needed: lib/ is confining, out/ lies beside it, lib2/ only shares its name's start.
class ConfinedTargets : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        fs::create_directories(lib_ / "org/core/1.0");
        fs::create_directories(lib_ / "org/in");
        fs::create_directories(out_);
        fs::create_directories(dir_ / "lib2/real");
    }
    fs::path lib_ = dir_ / "lib";
    fs::path out_ = dir_ / "out";
};

TEST_F(ConfinedTargets, AFolderThatLeadsOutOnDiskIsRefusedAndNothingIsMadeOutside) {
    // The folder a check saw is swapped for a link, as a run waiting on a download allows.
    fs::remove_all(lib_ / "org/core");
    fs::create_directory_symlink(out_, lib_ / "org/core");
    fs::create_directory_symlink("../out", lib_ / "up");
    fs::create_directory_symlink("in", lib_ / "org/side");
    fs::create_directory_symlink(dir_ / "lib2/real", dir_ / "lib2/away");
    struct Case {
        const char* file;  // beneath the scratch folder
        int error;         // 0: its folder is held
        const char* held;  // the folder it is held as, beneath the scratch folder
    };
    const Case cases[] = {
        {"lib/org/core/1.0/core-1.0.jar", platform::escapes_base, nullptr},  // through a link that leads out
        {"lib/up/x.jar", platform::escapes_base, nullptr},                  // a relative link upwards
        {"lib/org/side/x.jar", 0, "lib/org/in"},                             // a link that stays inside
        {"lib/new/a/b/x.jar", 0, "lib/new/a/b"},                             // missing folders are made
        {"lib/x.jar", 0, "lib"},                                             // the confining folder itself
        {"lib2/away/x.jar", 0, "lib2/real"},                                 // not beneath lib/: by its path
    };
    TargetDirs dirs({lib_});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto got = dirs.holding(dir_ / c.file);
        if (c.error != 0) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got) << got.error();
            EXPECT_TRUE(same_dir(*got, dir_ / c.held));
        }
    }
    EXPECT_TRUE(fs::is_empty(out_));
}

// Through the batch: the entry fails with the unsafe-path I/O error and its bytes go nowhere.
TEST_F(ConfinedTargets, ABatchWritesNothingThroughAFolderSwappedForALink) {
    server_->put("core.jar", "jar bytes");
    fs::remove_all(lib_ / "org/core");
    fs::create_directory_symlink(out_, lib_ / "org/core");
    Batch batch;
    batch.confine(lib_);
    batch.push(server_->url("/core.jar"), lib_ / "org/core/1.0/core-1.0.jar");
    batch.push(server_->url("/core.jar"), lib_ / "org/in/in-1.0.jar");
    Recorder r;
    auto got = batch.download(r);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->errors, std::vector<std::size_t>{0});
    const auto& failed = std::get<EntryError>(got->entries[0]);
    const auto* internal = failed.kind.get_if<EntryErrorKind::Internal>();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);
    EXPECT_EQ(internal->error.text(), platform::unsafe_path_io_error().text());
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(slurp(lib_ / "org/in/in-1.0.jar"), "jar bytes");
}

}  // namespace
}  // namespace qls::download

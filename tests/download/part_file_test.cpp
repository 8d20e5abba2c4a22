/*
 * Downloads onto a target whose `.part` name is already taken by a link and checks that the link's
 * other end is left alone. Each kind of link is tried alone and in a batch, with and without the
 * executable flag, in a folder of its own. Afterwards the placed file and the pointee are examined
 * separately.
 */
#include "download/part_file.hpp"
#include "download_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace qls::download {
namespace {

namespace fs = std::filesystem;
using test::DownloadTest;
using test::Recorder;
using test::slurp;
using test::spit;

const std::string kBody = "the downloaded bytes\n";

class PartFileName : public DownloadTest {};

// Uses lstat, so a symbolic link left at the target shows up as a link and fails the regular-file
// check instead of being followed.
struct Stat {
    struct stat st {};
    explicit Stat(const fs::path& p) { EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p; }
};

// Whatever stands at a `.part` file's name is never written through: the download replaces it
// and the file it pointed at keeps its bytes and its mode.
TEST_F(PartFileName, ALinkOrASecondNameAtThePartFileIsReplacedNotWrittenThrough) {
    server_->put("f.bin", kBody);
    struct Case {
        const char* name;
        // Puts something at the `.part` name `at` that leads to `pointee` (made beforehand unless dangling).
        std::function<void(const fs::path& at, const fs::path& pointee)> plant;
        bool outside;  // the pointee lies outside the target's directory
        bool dangling;
    };
    // The first row links by bare file name, which resolves in the link's own folder; the others
    // use the full path.
    const Case cases[] = {
        {"symbolic link inside the base", [](auto& at, auto& to) { fs::create_symlink(to.filename(), at); }, false,
         false},
        {"symbolic link outside the base", [](auto& at, auto& to) { fs::create_symlink(to, at); }, true, false},
        {"hard link", [](auto& at, auto& to) { fs::create_hard_link(to, at); }, true, false},
        {"dangling link", [](auto& at, auto& to) { fs::create_symlink(to, at); }, true, true},
    };
    // Numbers the folders 0 to 15, for four kinds of link, two ways to download and two modes.
    int n = 0;
    for (const Case& c : cases) {
        for (const bool batch : {false, true}) {
            for (const bool executable : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (batch ? ", in a batch" : ", alone") +
                             (executable ? ", executable" : ""));
                const fs::path base = dir_ / std::to_string(n++);
                const fs::path target = base / "lib" / "f.bin";
                const fs::path pointee = c.outside ? base / "outside" / "victim" : base / "lib" / "victim";
                fs::create_directories(target.parent_path());
                if (!c.dangling) {
                    spit(pointee, "not yours");
                    // Execute bits added through the link would turn this 0640 into 0751, which
                    // the mode check at the end would show.
                    fs::permissions(pointee, fs::perms(0640));
                } else {
                    // The folder exists although the file does not, so a write through the
                    // dangling link could succeed and would be noticed.
                    fs::create_directories(pointee.parent_path());
                }
                c.plant(part_path(target), pointee);

                Entry entry(server_->url("/f.bin"), target);
                entry.executable = executable;
                Recorder r;
                if (batch) {
                    Batch b;
                    // Only the URL and the path are taken from `entry`, so the flag has to be set
                    // again on the pushed one.
                    b.push(entry.url, entry.file).executable = executable;
                    auto got = b.download(r);
                    ASSERT_TRUE(got);
                    // A batch can finish as a whole while single entries fail, hence the second
                    // check.
                    EXPECT_TRUE(got->errors.empty());
                } else {
                    EXPECT_TRUE(std::holds_alternative<EntrySuccess>(entry.download(r)));
                }

                const Stat placed(target);
                EXPECT_TRUE(S_ISREG(placed.st.st_mode));
                // A count of 2 would mean that the hard-linked file itself had been moved into
                // place.
                EXPECT_EQ(placed.st.st_nlink, 1u);
                EXPECT_EQ(placed.st.st_mode & 0111, executable ? 0111u : 0u);
                EXPECT_EQ(slurp(target), kBody);
                if (c.dangling) {
                    // symlink_status looks at the name itself and reports a missing file as a
                    // status instead of throwing.
                    EXPECT_FALSE(fs::exists(fs::symlink_status(pointee)));
                } else {
                    EXPECT_EQ(slurp(pointee), "not yours");
                    EXPECT_EQ(Stat(pointee).st.st_mode & 07777, 0640u);
                }
            }
        }
    }
}

}  // namespace
}  // namespace qls::download

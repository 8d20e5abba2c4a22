/*
 * Runs the local search on a scratch main folder and compares the printed bytes with rows the test
 * works out itself. SetUp fills the versions folder with entries that should and should not be
 * listed, using fixed modification times. Directory order is up to the file system, so the
 * expected rows are built by reading the same folder again, and nothing may change it between that
 * and the search. The tests for an empty or missing folder remove what SetUp made before they run
 * the command.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "output/datetime.hpp"
#include "search_world.hpp"

namespace qls::search {
namespace {

using namespace testing;
using cmd::testing::CliCapture;
using parse::SearchArgs;

class LocalSearch : public ::testing::Test {
protected:
    // Only a and c can give rows. The folder b lacks b.json but still counts towards the limit;
    // the plain file, the link and the badly named folder are expected neither to show nor to
    // count.
    void SetUp() override {
        fs::create_directories(versions_);
        for (const char* v : {"a", "b", "c"}) fs::create_directory(versions_ / v);
        touch(versions_ / "a/a.json", 1700000000);
        touch(versions_ / "c/c.json", 1600000000);
        touch(versions_ / "b/other.json", 1500000000);  // not named after its folder
        std::ofstream(versions_ / "plain-file");
        // The target is relative to the versions folder, so the link leads to the real folder a.
        // If a link used up part of the limit, a limit of 2 could lose a row.
        fs::create_directory_symlink("a", versions_ / "link");
        // The byte ff can't occur in UTF-8. This folder does have its matching document, so its
        // name alone keeps it out.
        fs::create_directory(versions_ / "bad\xff");
        touch(versions_ / "bad\xff" / "bad\xff.json", 1500000000);
    }

    // The time is set after the write, since writing would change it again; the temporary stream
    // is closed by the end of its statement.
    static void touch(const fs::path& file, std::int64_t mtime) {
        std::ofstream(file) << "{}";
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    // The version folders a, b and c in the order the system lists them.
    std::vector<std::string> listing_order() const {
        // Other names, among them the dot entries and the link, are left out because they use up
        // none of the limit.
        std::vector<std::string> names;
        DIR* d = ::opendir(versions_.c_str());
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "a" || n == "b" || n == "c") names.push_back(n);
        }
        ::closedir(d);
        return names;
    }

    // The rows expected when each of the first `limit` folders uses up one unit.
    std::string expected_rows(std::uint64_t limit) const {
        std::string rows;
        for (const std::string& n : listing_order()) {
            // The limit is spent before b is skipped. With the order b, a, c and a limit of 2, b
            // takes one unit, a gives the only row and c is cut off.
            if (limit == 0) break;
            --limit;
            if (n == "b") continue;
            // Dates are in local time, so they go through the same conversion as the program's and
            // the test holds in any time zone.
            const output::DateTime t = output::local_time(n == "a" ? 1700000000 : 1600000000);
            rows += "row\t" + n + "\t" + output::rfc3339(t) + "\n";
        }
        return rows;
    }

    std::string run_machine(const SearchArgs& args) {
        // A new capture for each call, so the output of several runs in one test doesn't pile up.
        CliCapture c(output::Mode::Machine);
        c.cli.main_dir = dir_.path();
        EXPECT_EQ(run(c, args), 0) << c.bytes();
        return c.bytes();
    }

    platform::test::ScratchDir dir_;
    // Initialised from dir_, so it must stay below it.
    fs::path versions_ = dir_ / "versions";
};

const std::string kHeader = "row\tname\tlast_modified_date\nsep\n";

TEST_F(LocalSearch, FoldersWithTheirDocumentInListingOrder) {
    SearchArgs args;
    args.kind = parse::SearchKind::local;
    EXPECT_EQ(run_machine(args), kHeader + expected_rows(3));
    // The sole folder without its document still uses up one unit of the limit.
    args.limit = 2;
    EXPECT_EQ(run_machine(args), kHeader + expected_rows(2));
    // Checks expected_rows itself against a fixed row, which is possible only for a known listing
    // order: a and b use up the limit of 2, and b prints nothing.
    if (listing_order() == std::vector<std::string>{"a", "b", "c"}) {
        EXPECT_EQ(expected_rows(2), "row\ta\t" + output::rfc3339(output::local_time(1700000000)) + "\n");
    }
    args.limit = 0;
    EXPECT_EQ(run_machine(args), kHeader);

    args.limit = UINT64_MAX;
    // One matching string is enough, and zz, which matches nothing, is no error.
    args.filter = {"c", "zz"};
    EXPECT_EQ(run_machine(args), kHeader + "row\tc\t" + output::rfc3339(output::local_time(1600000000)) + "\n");
}

TEST_F(LocalSearch, HumanTableAndEmptyFolder) {
    SearchArgs args;
    args.kind = parse::SearchKind::local;
    args.filter = {"a"};
    CliCapture c(output::Mode::Human);
    c.cli.main_dir = dir_.path();
    EXPECT_EQ(run(c, args), 0);
    const std::string date = output::c_time(output::local_time(1700000000));
    EXPECT_EQ(c.bytes(),
              "┌──────┬──────────────────────────┐\n"
              "│ Name │ Last modified date       │\n"
              "├──────┼──────────────────────────┤\n"
              "│ a    │ " + date + " │\n"
              "└──────┴──────────────────────────┘\n");

    // An empty versions folder is a success with just the header, unlike a missing one, which
    // fails with exit code 1.
    fs::remove_all(versions_);
    fs::create_directory(versions_);
    args.filter.clear();
    EXPECT_EQ(run_machine(args), kHeader);
}

TEST_F(LocalSearch, MissingVersionsFolderIsReported) {
    fs::remove_all(versions_);
    SearchArgs args;
    args.kind = parse::SearchKind::local;
    CliCapture m(output::Mode::Machine);
    m.cli.main_dir = dir_.path();
    EXPECT_EQ(run(m, args), 1);
    EXPECT_TRUE(m.bytes().starts_with("error_search_local\t" + versions_.string() + "\nerror_io\t")) << m.bytes();

    CliCapture h(output::Mode::Human);
    h.cli.main_dir = dir_.path();
    EXPECT_EQ(run(h, args), 1);
    EXPECT_NE(h.bytes().find("Failed to read local versions directory:"), std::string::npos) << h.bytes();
    EXPECT_NE(h.bytes().find(versions_.string()), std::string::npos);
    EXPECT_NE(h.bytes().find("No such file or directory"), std::string::npos) << h.bytes();
    // A column title in the output would mean that a table was started before the error.
    EXPECT_EQ(h.bytes().find("Name"), std::string::npos);
}

}  // namespace
}  // namespace qls::search

/*
 * Checks the search for game versions against a generated manifest and a sample of the vendor's
 * own, both served by a local test server. The fixture's helpers run the command with a fixed
 * current time, because the human table shows ages that would otherwise change from day to day.
 * Machine output is compared without its leading download records, human output as it stands. All
 * fixture tests share one World, so a test that serves another manifest has to put the first one
 * back.
 */
#include <gtest/gtest.h>

#include "search_world.hpp"
#include "support/vendor_samples.hpp"

namespace qls::search {
namespace {

using namespace testing;
using cmd::testing::CliCapture;
using parse::SearchArgs;
using parse::SearchChannel;

// The World is built once for the suite because its constructor runs a Python generator. It also
// holds the environment overrides for the cache folder and the metadata address, so these last
// until the suite is torn down.
class MojangSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = new World(); }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    // The records after the manifest download's progress records.
    static std::string machine(const SearchArgs& args, SystemTime now = kNow) {
        CliCapture c(output::Mode::Machine);
        EXPECT_EQ(run(c, args, now), 0) << c.bytes();
        // Progress records carry elapsed time and speed, which differ between runs. Those at the
        // front are cut off line by line; one further down would stay and make the comparison
        // fail.
        std::string out = c.bytes();
        while (out.starts_with("download\t")) out.erase(0, out.find('\n') + 1);
        return out;
    }
    static std::string human(const SearchArgs& args, SystemTime now = kNow) {
        CliCapture c(output::Mode::Human);
        EXPECT_EQ(run(c, args, now), 0) << c.bytes();
        return c.bytes();
    }
    static World* world_;
};
World* MojangSearch::world_ = nullptr;

const std::string kHeader = "row\tname\tchannel\trelease_date\nsep\n";

TEST_F(MojangSearch, RowsInManifestOrderWithChannelsAndDates) {
    SearchArgs args;
    args.filter = {"27.", "b1.8"};
    EXPECT_EQ(machine(args), kHeader +
                                 "row\t27.2-snapshot-1\tsnapshot*\t2027-03-01T10:00:00+00:00\n"
                                 "row\t27.1\trelease*\t2027-02-01T10:00:00+00:00\n"
                                 "row\t27.0\trelease\t2027-01-10T10:00:00+00:00\n"
                                 "row\tb1.8.9\tbeta\t2011-09-20T10:00:00+00:00\n");
    // At kNow the ages are 9, 37 and 59 days: one whole week, then one whole month of 30 days
    // twice. The star marks the latest release and the latest snapshot. b1.8.9 is neither a
    // release nor recent, so its date stands alone.
    EXPECT_EQ(human(args),
              "┌─────────────────┬───────────┬─────────────────────────────────────────┐\n"
              "│ Name            │ Channel   │ Release date                            │\n"
              "├─────────────────┼───────────┼─────────────────────────────────────────┤\n"
              "│ 27.2-snapshot-1 │ Snapshot* │ Mon Mar  1 10:00:00 2027 (1 weeks ago)  │\n"
              "│ 27.1            │ Release*  │ Mon Feb  1 10:00:00 2027 (1 months ago) │\n"
              "│ 27.0            │ Release   │ Sun Jan 10 10:00:00 2027 (1 months ago) │\n"
              "│ b1.8.9          │ Beta      │ Tue Sep 20 10:00:00 2011                │\n"
              "└─────────────────┴───────────┴─────────────────────────────────────────┘\n");
}

TEST_F(MojangSearch, ChannelsLimitsAndLatest) {
    struct Case {
        const char* name;
        SearchArgs args;
        std::string rows;
    };
    // Each set of arguments changes little from the defaults, so a failing case points at one
    // option or one combination. Rows come in manifest order, whatever the order of the channels
    // asked for.
    SearchArgs old;
    old.channel = {SearchChannel::beta, SearchChannel::alpha};
    SearchArgs stable;
    // The channel type is shared with the loader searches. No game version is in this channel, so
    // the result is an empty table and not an error.
    stable.channel = {SearchChannel::stable};
    SearchArgs none;
    none.limit = 0;
    SearchArgs two;
    two.limit = 2;
    SearchArgs latest_release;
    latest_release.latest = parse::SearchLatestChannel::release;
    SearchArgs latest_snapshot;
    latest_snapshot.latest = parse::SearchLatestChannel::snapshot;
    // A limit of 0 also holds back the single row that asking for the latest version would give.
    SearchArgs latest_none = latest_release;
    latest_none.limit = 0;
    SearchArgs old_two = old;
    old_two.limit = 2;
    // Four old versions match these strings: b1.8.9, b1.7.3, a1.2.9 and rd-132211. The limit
    // counts matches and not manifest entries, so the newer versions passed over first use up none
    // of it, and the first two matches are printed.
    old_two.filter = {"1.", "rd"};
    for (const Case& c : {
             Case{"beta and alpha", old,
                  "row\tb1.8.9\tbeta\t2011-09-20T10:00:00+00:00\nrow\tb1.7.3\tbeta\t2011-07-07T22:00:00+00:00\n"
                  "row\ta1.2.9\talpha\t2010-11-20T10:00:00+00:00\nrow\trd-132211\talpha\t2009-05-13T20:11:00+00:00\n"},
             Case{"stable is never a game channel", stable, ""},
             Case{"limit 0", none, ""},
             Case{"limit 2", two,
                  "row\t27.2-snapshot-1\tsnapshot*\t2027-03-01T10:00:00+00:00\n"
                  "row\t27.1\trelease*\t2027-02-01T10:00:00+00:00\n"},
             Case{"latest release", latest_release, "row\t27.1\trelease*\t2027-02-01T10:00:00+00:00\n"},
             Case{"latest snapshot", latest_snapshot, "row\t27.2-snapshot-1\tsnapshot*\t2027-03-01T10:00:00+00:00\n"},
             Case{"latest with limit 0", latest_none, ""},
             Case{"filters, channels and limit", old_two,
                  "row\tb1.8.9\tbeta\t2011-09-20T10:00:00+00:00\nrow\tb1.7.3\tbeta\t2011-07-07T22:00:00+00:00\n"},
         }) {
        EXPECT_EQ(machine(c.args), kHeader + c.rows) << c.name;
    }
    // Without rows the frame and titles are still drawn, with columns as wide as their titles, and
    // the exit code is 0.
    EXPECT_EQ(human(stable),
              "┌──────┬─────────┬──────────────┐\n"
              "│ Name │ Channel │ Release date │\n"
              "├──────┼─────────┼──────────────┤\n"
              "└──────┴─────────┴──────────────┘\n");
}

TEST_F(MojangSearch, AgeShownForReleasesLatestAndTheLast28Days) {
    SearchArgs args;
    args.filter = {"b1.8", "1.5.2"};
    // b1.8.9 was released 2011-09-20T10:00:00Z: exactly 28 days later it still shows its age.
    const SystemTime b189_28_days = SystemTime(std::chrono::seconds(1318932000));
    const std::string at = human(args, b189_28_days);
    EXPECT_NE(at.find("│ b1.8.9 │ Beta    │ Tue Sep 20 10:00:00 2011 (4 weeks ago)         │"), std::string::npos) << at;
    // 1.5.2 is a release, so its date always has the age; before its release the age is negative.
    EXPECT_NE(at.find("│ 1.5.2  │ Release │ Thu Apr 25 15:45:00 2013 (-799545 minutes ago) │"), std::string::npos) << at;
    // One nanosecond more is enough to drop the age, so the limit is not checked on an age cut to
    // whole seconds, which would still be exactly 28 days.
    const std::string after = human(args, b189_28_days + std::chrono::nanoseconds(1));
    EXPECT_NE(after.find("│ b1.8.9 │ Beta    │ Tue Sep 20 10:00:00 2011                       │"), std::string::npos)
        << after;
}

TEST_F(MojangSearch, TheVendorsManifestListsEveryVersion) {
    world_->serve(slurp(qls::test::vendor_samples() / "mojang/version_manifest_v2.json"));
    const std::string all = machine(SearchArgs{});
    SearchArgs latest;
    latest.latest = parse::SearchLatestChannel::release;
    const std::string one = machine(latest);
    // Restores the generated manifest for the other tests, which share this server. Both searches
    // on the vendor's sample have already run, and the checks below need just their text.
    world_->serve(slurp(world_->dir / "world/www/mc/game/version_manifest_v2.json"));

    std::size_t rows = 0;
    // The header's row record is the first line and has no newline before it, so it isn't counted.
    for (std::size_t at = all.find("\nrow\t"); at != std::string::npos; at = all.find("\nrow\t", at + 1)) ++rows;
    EXPECT_EQ(rows, 907u);
    EXPECT_NE(all.find("\nrow\trd-132211\talpha\t2009-05-13T20:11:00+00:00\n"), std::string::npos);
    EXPECT_EQ(one, kHeader + "row\t26.2\trelease*\t2026-06-16T12:03:33+00:00\n");
}

// Stands outside the fixture because it needs a server that has no manifest at all, with a cache
// folder of its own.
TEST(MojangSearchFailure, AFailedManifestIsReportedWithoutATable) {
    test::TestServer server;
    platform::test::ScratchDir dir;
    platform::test::ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
    platform::test::ScopedEnv meta{"QLS_META_URL", server.url()};
    CliCapture c(output::Mode::Machine);
    EXPECT_EQ(run(c, SearchArgs{}), 1);
    EXPECT_TRUE(c.bytes().starts_with("error_download\t")) << c.bytes();
    EXPECT_NE(c.bytes().find("error_download_entry\t"), std::string::npos) << c.bytes();
    EXPECT_EQ(c.bytes().find("row\t"), std::string::npos);
}

TEST(SearchAge, WholeUnitsTruncated) {
    struct Case {
        std::int64_t s;
        const char* text;
    };
    // The pairs sit on both sides of each change of unit: a month is 30 days (2592000 seconds) and
    // a year 365, so one second less than a year is still 12 months. Division truncates toward
    // zero, so -59 seconds gives 0 minutes and -61 gives -1. The unit stays plural even for 1.
    for (const Case& c : {Case{0, "0 minutes ago"}, Case{59, "0 minutes ago"}, Case{60, "1 minutes ago"},
                          Case{3599, "59 minutes ago"}, Case{3600, "1 hours ago"}, Case{86399, "23 hours ago"},
                          Case{86400, "1 days ago"}, Case{604799, "6 days ago"}, Case{604800, "1 weeks ago"},
                          Case{2591999, "4 weeks ago"}, Case{2592000, "1 months ago"}, Case{31535999, "12 months ago"},
                          Case{31536000, "1 years ago"}, Case{-61, "-1 minutes ago"}, Case{-59, "0 minutes ago"}}) {
        EXPECT_EQ(age_text(c.s), c.text) << c.s;
    }
}

}  // namespace
}  // namespace qls::search

/*
 * Runs Entry::download against a local test server that can be told to cut, stall or falsify its
 * replies, and checks what is left on disk, what the result says and which progress was reported.
 * The server is shared by the rows of a table, so its faults and its log are reset before each
 * row. A failed download must leave the target as it was, either absent or with its old bytes, and
 * must leave no part file behind.
 */
#include "download/cache_meta.hpp"
#include "download/entry.hpp"
#include "download/part_file.hpp"
#include "download_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qls::download {
namespace {

using test::DownloadTest;
using test::Recorder;
using test::Report;
using test::sha1_of;
using test::slurp;
using test::spit;

// The sizes and caps in the tests (10, 19, 20, 30) are chosen around this length, so a change here
// means changing them too.
const std::string kBody = "0123456789abcdefghij";  // 20 bytes

enum class Outcome { ok, invalid_size, invalid_sha1, status, internal };

// Folds the nested result into one value a table can hold. A kind that matches none of the three
// checks counts as internal. `status` is written for a status error alone, so a caller that starts
// it at 0 still sees 0 for the other outcomes.
Outcome outcome_of(const EntryResult& r, std::uint16_t* status = nullptr) {
    if (std::holds_alternative<EntrySuccess>(r)) return Outcome::ok;
    const auto& kind = std::get<EntryError>(r).kind;
    if (kind.get_if<EntryErrorKind::InvalidSize>()) return Outcome::invalid_size;
    if (kind.get_if<EntryErrorKind::InvalidSha1>()) return Outcome::invalid_sha1;
    if (const auto* s = kind.get_if<EntryErrorKind::InvalidStatus>()) {
        if (status) *status = s->status;
        return Outcome::status;
    }
    return Outcome::internal;
}

// Feeds failure messages only: the text is empty for a success and for errors that are not
// internal.
std::string error_text(const EntryResult& r) {
    if (const auto* failed = std::get_if<EntryError>(&r)) {
        if (const auto* internal = failed->kind.get_if<EntryErrorKind::Internal>()) return internal->error.display();
    }
    return {};
}

class EntryDownload : public DownloadTest {};

// One fault setup per row; the target holds `old` before the download when set.
TEST_F(EntryDownload, FaultScenarios) {
    struct Case {
        const char* name;
        std::string faults;  // rules for /f.bin, "" for none
        std::function<void(Entry&)> adjust;
        std::optional<std::string> old;
        Outcome outcome;
        std::uint16_t status;
        std::size_t gets;
        std::optional<std::string> file_after;  // nothing: no file
    };
    const auto none = [](Entry&) {};
    // Without "times" the rule hits every attempt. The rows show what is retried: a cut body takes
    // 3 GETs by default and 1 with retry = 0, while a bad status, size or digest ends the download
    // on the attempt that met it.
    const std::string cut = R"({"path":"/f.bin","cut_after":5})";
    // A 304 carries no body: "body":"" keeps the server from sending the file after the
    // head, which would break the connection kept for the next row.
    const Case cases[] = {
        {"plain 200", "", none, std::nullopt, Outcome::ok, 0, 1, kBody},
        {"200 replaces the old file", "", none, "old", Outcome::ok, 0, 1, kBody},
        {"404 leaves no file", R"({"path":"/f.bin","status":404})", none, std::nullopt, Outcome::status, 404, 1,
         std::nullopt},
        {"404 keeps the old file", R"({"path":"/f.bin","status":404})", none, "old", Outcome::status, 404, 1, "old"},
        {"304 without a cached copy", R"({"path":"/f.bin","status":304,"body":""})", none, std::nullopt, Outcome::status, 304, 1,
         std::nullopt},
        {"cut on every attempt", cut, none, std::nullopt, Outcome::internal, 0, 3, std::nullopt},
        {"cut on every attempt keeps the old file", cut, none, "old", Outcome::internal, 0, 3, "old"},
        {"cut with retry 0", cut, [](Entry& e) { e.retry = 0; }, std::nullopt, Outcome::internal, 0, 1, std::nullopt},
        {"cut once", R"({"path":"/f.bin","cut_after":5,"times":1})", none, std::nullopt, Outcome::ok, 0, 2, kBody},
        {"retry answered 304", R"([{"path":"/f.bin","cut_after":5,"times":1},{"path":"/f.bin","status":304,"body":"","times":1}])",
         none, std::nullopt, Outcome::status, 304, 2, std::nullopt},
        {"retry answered 500", R"([{"path":"/f.bin","cut_after":5,"times":1},{"path":"/f.bin","status":500}])", none,
         "old", Outcome::status, 500, 2, "old"},
        {"size 10, 12 bytes sent", R"({"path":"/f.bin","body":"0123456789ab"})", [](Entry& e) { e.size = 10; },
         std::nullopt, Outcome::invalid_size, 0, 1, std::nullopt},
        {"size 30, 20 bytes sent", "", [](Entry& e) { e.size = 30; }, "old", Outcome::invalid_size, 0, 1, "old"},
        // A document read whole: past its cap the body error, and the old file stays.
        {"cap 19, 20 bytes sent", "", [](Entry& e) { e.max_body = 19; }, "old", Outcome::internal, 0, 1, "old"},
        {"cap 20, 20 bytes sent", "", [](Entry& e) { e.max_body = 20; }, std::nullopt, Outcome::ok, 0, 1, kBody},
        {"wrong SHA-1", "", [](Entry& e) { e.size = 20, e.sha1 = sha1_of("other"); }, std::nullopt,
         Outcome::invalid_sha1, 0, 1, std::nullopt},
        {"matching size and SHA-1", "", [](Entry& e) { e.size = 20, e.sha1 = sha1_of(kBody); }, std::nullopt,
         Outcome::ok, 0, 1, kBody},
    };
    // Put once for all rows: the reset in the loop must leave it in place, since later rows still
    // expect these bytes.
    server_->put("f.bin", kBody);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->reset();
        // The number of GETs is compared per row, so requests of earlier rows must be gone from
        // the log.
        server_->control("/_ctl/log/clear");
        if (!c.faults.empty()) server_->faults(c.faults);
        const auto target = dir_ / "sub" / "f.bin";
        // With no `old` file the folder sub/ does not exist when the download starts, so a row
        // that ends in a file also shows that missing folders are made.
        std::filesystem::remove_all(dir_ / "sub");
        if (c.old) spit(target, *c.old);
        Entry entry(server_->url("/f.bin"), target);
        c.adjust(entry);
        Recorder progress;
        const EntryResult r = entry.download(progress);
        std::uint16_t status = 0;
        // Must come before the next check, because this call fills in `status`.
        EXPECT_EQ(outcome_of(r, &status), c.outcome) << error_text(r);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(gets("/f.bin").size(), c.gets);
        EXPECT_EQ(slurp(target), c.file_after);
        EXPECT_FALSE(std::filesystem::exists(part_path(target)));
        const EntryCore& core = std::holds_alternative<EntrySuccess>(r) ? std::get<EntrySuccess>(r).core
                                                                         : std::get<EntryError>(r).core;
        EXPECT_EQ(core.url, entry.url);
        EXPECT_EQ(core.file, target);
        // The digest and size are reported even when the entry asked for neither; the handle stays
        // empty because no row sets keep_open.
        if (const auto* ok = std::get_if<EntrySuccess>(&r)) {
            EXPECT_EQ(ok->inner.size, 20u);
            EXPECT_EQ(ok->inner.sha1, sha1_of(kBody));
            EXPECT_FALSE(ok->inner.handle);
        }
        if (const auto* failed = std::get_if<EntryError>(&r)) {
            if (const auto* internal = failed->kind.get_if<EntryErrorKind::Internal>()) {
                EXPECT_EQ(internal->error.kind(), qls::ErrorKind::http);
                // Of the two capped rows only the cap of 19 fails, hence the fixed number in the
                // text. A body of exactly the cap, 20 of 20 bytes, is accepted.
                if (entry.max_body) {
                    EXPECT_EQ(internal->error.text(), "error reading response body: larger than the 19 bytes a reply may have");
                }
            }
        }
        ASSERT_GE(progress.reports.size(), 2u);
        const std::uint32_t expected = entry.size.value_or(0);
        // A report holds entries done, entries in all, bytes received and bytes expected, in that
        // order. An entry without a size counts as 0 expected bytes.
        EXPECT_EQ(progress.reports.front(), (Report{0, 1, 0, expected}));
        // A failed entry counts as done too. The byte count is left out here, as it differs with
        // the fault.
        EXPECT_EQ(progress.reports.back()[0], 1u);
    }
}

// The download stops at the first bytes past the expected size: here the rest of the body
// would come only after a long stall (a count taken at the body's end would wait it out).
// The bound is far below the stall, not a budget for the download.
TEST_F(EntryDownload, BodyPastTheSizeFailsWithoutWaitingForItsEnd) {
    server_->put("f.bin", kBody);
    for (const int sent : {12, 11}) {  // two bytes past a size of 10, and the first byte past it
        // From the second pass on this also ends the stall that the pass before left on the
        // server.
        server_->reset();
        server_->faults(R"({"path":"/f.bin","cut_after":)" + std::to_string(sent) + R"(,"stall":30})");
        const auto target = dir_ / "f.bin";
        spit(target, "old");
        Entry entry(server_->url("/f.bin"), target);
        entry.size = 10;
        Recorder progress;
        const auto start = std::chrono::steady_clock::now();
        const EntryResult r = entry.download(progress);
        // The server holds the connection for 30 seconds after the bytes it sent, so finishing
        // within 10 proves that the download did not wait for more.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << sent << " bytes";
        EXPECT_EQ(outcome_of(r), Outcome::invalid_size) << sent << " bytes: " << error_text(r);
        EXPECT_EQ(slurp(target), "old") << sent << " bytes";
        EXPECT_FALSE(std::filesystem::exists(part_path(target))) << sent << " bytes";
    }
    server_->reset();  // ends the stall
}

TEST_F(EntryDownload, ProgressCountsEveryAttemptsBytesInOrder) {
    server_->put("f.bin", kBody);
    server_->faults(R"({"path":"/f.bin","cut_after":5,"times":1})");
    Entry entry(server_->url("/f.bin"), dir_ / "f.bin");
    entry.size = 20;
    Recorder progress;
    ASSERT_EQ(outcome_of(entry.download(progress)), Outcome::ok);
    ASSERT_GE(progress.reports.size(), 3u);
    std::uint32_t last = 0;
    // Leaves out the opening and the closing report. Those between must rise strictly, so the
    // count may not fall back when the second attempt starts from the first byte: after 5 bytes of
    // the cut attempt, the next report is above 5.
    for (std::size_t i = 1; i + 1 < progress.reports.size(); ++i) {
        const Report& r = progress.reports[i];
        EXPECT_EQ(r[0], 0u);
        EXPECT_GT(r[2], last);
        EXPECT_EQ(r[3], 20u);
        last = r[2];
    }
    EXPECT_EQ(progress.reports.back(), (Report{1, 1, 25, 20}));  // 5 of the cut attempt, then all 20
}

TEST_F(EntryDownload, KeepOpenHandsTheFileBackAtItsStart) {
    server_->put("f.bin", kBody);
    Entry entry(server_->url("/f.bin"), dir_ / "f.bin");
    entry.keep_open = true;
    Recorder progress;
    EntryResult r = entry.download(progress);
    ASSERT_EQ(outcome_of(r), Outcome::ok);
    auto& handle = std::get<EntrySuccess>(r).inner.handle;
    ASSERT_TRUE(handle);
    char buf[64];
    const ssize_t n = ::read(handle->fd(), buf, sizeof buf);
    // A failed read gives -1, which would turn into a huge length; std::max makes it an empty
    // string, so the comparison fails plainly. The buffer is larger than the body, so surplus
    // bytes would show as well.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), kBody);
}

TEST_F(EntryDownload, RefusedSchemeIsAnInternalErrorAndNothingIsWritten) {
    Entry entry("file:///etc/passwd", dir_ / "x");
    Recorder progress;
    EntryResult r = entry.download(progress);
    ASSERT_EQ(outcome_of(r), Outcome::internal);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
    // Even a download refused before any transfer reports its start and its end, so a progress
    // display can always finish.
    EXPECT_EQ(progress.reports, (std::vector<Report>{{0, 1, 0, 0}, {1, 1, 0, 0}}));
}

}  // namespace
}  // namespace qls::download

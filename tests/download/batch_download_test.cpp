/*
 * Runs batches of downloads against a local test server and checks start order, concurrency,
 * result order, progress and the files left on disk. A test puts bodies on the server, sets fault
 * rules, builds entries, then blocks on the download and compares three views of it: the returned
 * results, the recorder's reports and the server's request log. Results keep the order of the
 * entries although the transfers start in another order. Table-driven tests clear the log and
 * remove the target folder before each case, since request counts and leftover files would
 * otherwise carry over.
 */
#include "download/batch_download.hpp"
#include "download/part_file.hpp"
#include "download_fixture.hpp"
#include "runtime/block_on.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace qls::download {
namespace {

using test::DownloadTest;
using test::Recorder;
using test::Report;
using test::sha1_of;
using test::slurp;
using test::spit;
using test::TestServer;

// Aborts instead of using a gtest assertion: ASSERT macros need a void function, and without a
// client no later check would mean anything.
http::Client client() {
    auto c = http::shared_http_client();
    if (!c) std::abort();
    return *c;
}

class BatchDownload : public DownloadTest {};

TEST_F(BatchDownload, EmptyBatchReportsOnceAndReturnsNothing) {
    Batch batch;
    Recorder r;
    auto got = batch.download(r);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->entries.empty());
    EXPECT_TRUE(got->errors.empty());
    // As the later tests confirm, a report reads: entries finished, entries in the batch, bytes
    // received, bytes expected. An empty batch still sends one, so a listener gets a report even
    // when there is nothing to fetch.
    EXPECT_EQ(r.reports, (std::vector<Report>{{0, 0, 0, 0}}));
}

TEST_F(BatchDownload, UnsizedEntriesStartFirstThenTheLargest) {
    std::vector<Entry> entries;
    // Indexes 0 and 2 have no size, 1 and 3 tie at 10, and 4 is the smallest. The unsized bodies
    // are 3 bytes long on the server, which the entry is not told.
    const std::optional<std::uint32_t> sizes[] = {std::nullopt, 10, std::nullopt, 10, 5};
    for (std::size_t i = 0; i < 5; ++i) {
        server_->put("o/" + std::to_string(i), std::string(sizes[i].value_or(3), 'x'));
        entries.emplace_back(server_->url("/o/" + std::to_string(i)), dir_ / "o" / std::to_string(i));
        entries.back().size = sizes[i];
    }
    // Among equals the higher index goes first: 2 before 0 for the unsized pair, 3 before 1 for
    // the two tens, then 4 with its 5 bytes.
    EXPECT_EQ(start_order(entries), (std::vector<std::size_t>{2, 0, 3, 1, 4}));
    // One at a time, the server sees the same order.
    Recorder r;
    // A limit of 1 makes the log order deterministic, because a transfer starts only once the one
    // before it has ended. The entries are moved in, so start_order had to read them before this.
    BatchResult result = runtime::block_on(download_many(client(), r, 1, std::move(entries)));
    EXPECT_TRUE(result.errors.empty());
    std::vector<std::string> paths;
    for (const auto& line : server_->log_lines()) paths.push_back(TestServer::field(line, "path"));
    EXPECT_EQ(paths, (std::vector<std::string>{"/o/2", "/o/0", "/o/3", "/o/1", "/o/4"}));
    ASSERT_EQ(result.entries.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& ok = std::get<EntrySuccess>(result.entries[i]);
        EXPECT_EQ(ok.core.file, dir_ / "o" / std::to_string(i));  // batch order
        EXPECT_EQ(ok.inner.size, sizes[i].value_or(3));
    }
    // The expected total counts known sizes only: 10 + 10 + 5 = 25. The received bytes at the end
    // also hold the two unsized bodies: 25 + 3 + 3 = 31. A progress display must therefore cope
    // with more than 100 percent.
    EXPECT_EQ(r.reports.front(), (Report{0, 5, 0, 25}));
    EXPECT_EQ(r.reports.back(), (Report{5, 5, 31, 25}));  // unsized bytes exceed the total
}

TEST_F(BatchDownload, AtMostFortyInFlightAndTheLargestWaitAtTheGate) {
    constexpr std::size_t n = 100;
    Batch batch;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "g/" + std::to_string(i);
        // The remainder is multiplied by 13 before 1 is added, so lengths run from 1 to 1301: i =
        // 3 gives 111 % 101 = 10 and 131 bytes, i = 30 gives 1110 % 101 = 100 and 1301 bytes. As
        // 101 is prime and i stays below it, no two sized entries tie, and the first forty do not
        // hang on tie-breaking.
        const std::size_t len = 1 + (i * 37) % 101 * 13;  // distinct enough, some equal
        server_->put(name, std::string(len, static_cast<char>('a' + i % 26)));
        Entry& e = batch.push(server_->url("/" + name), dir_ / name);
        // Multiples of 9 stay unsized, which is 12 of the 100 entries (0, 9, up to 99). They take
        // the first 12 places of the start order, and the 28 largest sized entries fill the rest
        // of the first forty.
        if (i % 9 != 0) {
            e.size = static_cast<std::uint32_t>(len);
            total += static_cast<std::uint32_t>(len);
        }
    }
    const std::vector<std::size_t> order = start_order(batch.entries());
    server_->faults(R"({"pattern":"/g/*","gate":true})");
    Recorder r;
    // Starts out as an error so that the ASSERT_TRUE below fails if the runner never assigns a
    // result. The runner thread writes it and this thread reads it only after join, so it needs no
    // lock.
    expected<BatchResult, http::Error> got = unexpected(http::Error(http::ErrorKind::builder, "not run"));
    // Batch::download blocks until the whole batch is done, and nothing finishes while the gate is
    // shut, so it needs a thread of its own while this one watches and opens the gate.
    std::thread runner([&] { got = batch.download(r); });
    // Forty at the gate is the event to wait for; a forty-first that comes while they are held
    // shows in max_in_flight below. The deadline only ends a hung run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string held = server_->stats();
    while (held.find("\"gate_waiting\": 40") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = server_->stats();
    }
    // The gate opens and the thread is joined before any check. An ASSERT that returned earlier
    // would destroy a joinable std::thread, which ends the process, and a shut gate would keep
    // join waiting.
    server_->release_gate();
    runner.join();
    EXPECT_NE(held.find("\"gate_waiting\": 40"), std::string::npos) << held;
    const std::string after = server_->stats();
    EXPECT_NE(after.find("\"max_in_flight\": 40"), std::string::npos) << after;
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->errors.empty());
    ASSERT_EQ(got->entries.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(std::get<EntrySuccess>(got->entries[i]).core.url, server_->url("/g/" + std::to_string(i)));
    }
    // The forty that waited at the gate are the first forty of the start order.
    auto lines = server_->log_lines();
    ASSERT_EQ(lines.size(), n);
    // The log is put in order of start time, compared as numbers, since its own line order is not
    // relied on to be the order in which requests began.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stod(TestServer::field(a, "start")) < std::stod(TestServer::field(b, "start"));
    });
    // Compared as sets: the forty requests run side by side and may reach the server in any order
    // among themselves, so only membership is fixed.
    std::set<std::string> first_seen, first_expected;
    for (std::size_t i = 0; i < 40; ++i) {
        first_seen.insert(TestServer::field(lines[i], "path"));
        first_expected.insert("/g/" + std::to_string(order[i]));
    }
    EXPECT_EQ(first_seen, first_expected);
    // Progress: starts at zero, counts never go back, ends with every entry.
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.front(), (Report{0, n, 0, total}));
    EXPECT_EQ(r.reports.back()[0], n);
    // Only the finished count is checked for going backwards, and equal neighbours are allowed
    // because reports also come between completions.
    for (std::size_t i = 1; i < r.reports.size(); ++i) EXPECT_LE(r.reports[i - 1][0], r.reports[i][0]);
    // With n = 100 this allows 1101 reports, a fixed ceiling that does not grow with the number of
    // bytes or chunks received.
    EXPECT_LE(r.reports.size(), 1 + n + 1000);
}

TEST_F(BatchDownload, FailuresFinishingOutOfOrderAreListedAscending) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string name = "e/" + std::to_string(i);
        server_->put(name, "fine");
        if (i % 2 == 1) {
            // Later entries fail sooner.
            server_->faults("{\"path\":\"/" + name + "\",\"status\":404,\"delay\":" + std::to_string(0.05 * (10 - i)) + "}");
        }
        entries.emplace_back(server_->url("/" + name), dir_ / name);
    }
    Recorder r;
    BatchResult result = runtime::block_on(download_many(client(), r, 40, std::move(entries)));
    EXPECT_EQ(result.errors, (std::vector<std::size_t>{1, 3, 5, 7, 9}));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(std::holds_alternative<EntryError>(result.entries[i]), i % 2 == 1) << i;
        // A failed entry leaves no file at its target, while its neighbours' files are in place:
        // one failure does not stop the batch.
        EXPECT_EQ(slurp(dir_ / "e" / std::to_string(i)).has_value(), i % 2 == 0) << i;
    }
}

// A target that several entries name, however its path is spelled, is downloaded once;
// the later entries share that result, held against their own expectations.
TEST_F(BatchDownload, OneTargetNamedTwiceIsDownloadedOnceAndShared) {
    const std::string body = "the library's bytes";
    server_->put("lib.jar", body);
    server_->put("other.jar", "another library");
    server_->faults(R"({"path":"/gone.jar","status":404})");
    enum class Outcome { ok, status, invalid_sha1 };
    struct Later {
        std::string spelling;  // the later entry's path below the scratch folder
        std::optional<Sha1> sha1;
        bool keep_open = false;
    };
    const struct Case {
        const char* name;
        std::string url_path;
        Later later;
        Outcome first, second;
    } cases[] = {
        {"a dot component", "/lib.jar", {"lib/./a.jar", sha1_of(body)}, Outcome::ok, Outcome::ok},
        {"a doubled slash, kept open", "/lib.jar", {"lib//a.jar", std::nullopt, true}, Outcome::ok, Outcome::ok},
        {"the first fails", "/gone.jar", {"lib/./a.jar", std::nullopt}, Outcome::status, Outcome::status},
        {"another digest expected", "/lib.jar", {"lib/./a.jar", sha1_of("something else")}, Outcome::ok,
         Outcome::invalid_sha1},
    };
    // Every error other than a digest mismatch counts as `status`, so this tells the two kinds
    // apart but does not prove which status the server sent.
    auto outcome = [](const EntryResult& r) {
        if (std::holds_alternative<EntrySuccess>(r)) return Outcome::ok;
        return std::get<EntryError>(r).kind.get_if<EntryErrorKind::InvalidSha1>() ? Outcome::invalid_sha1
                                                                                    : Outcome::status;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->control("/_ctl/log/clear");
        std::filesystem::remove_all(dir_ / "lib");
        std::vector<Entry> entries;
        entries.emplace_back(server_->url(c.url_path), dir_ / "lib" / "a.jar");
        entries.back().sha1 = sha1_of(body);
        entries.emplace_back(server_->url("/other.jar"), dir_ / "lib" / "b.jar");
        // The spelling is joined as written, without normalizing. std::filesystem::path compares
        // by component, so `lib//a.jar` already equals `lib/a.jar`, but `lib/./a.jar` does not;
        // the dot cases show that targets are matched by more than plain path equality.
        entries.emplace_back(server_->url(c.url_path), dir_.path() / c.later.spelling);
        entries.back().sha1 = c.later.sha1;
        entries.back().keep_open = c.later.keep_open;
        Recorder r;
        BatchResult result = runtime::block_on(download_many(client(), r, 40, std::move(entries)));
        ASSERT_EQ(result.entries.size(), 3u);
        // One GET for two entries is the proof of sharing. It holds for the 404 case too: the
        // later entry takes over the failure instead of asking again.
        EXPECT_EQ(gets(c.url_path).size(), 1u);
        EXPECT_EQ(outcome(result.entries[0]), c.first);
        EXPECT_EQ(outcome(result.entries[1]), Outcome::ok);
        EXPECT_EQ(outcome(result.entries[2]), c.second);
        if (const auto* later = std::get_if<EntrySuccess>(&result.entries[2])) {
            // The shared result is rewritten for the later entry: it carries the path as that
            // entry spelled it, and an open handle only if that entry asked for one, although the
            // first entry did not.
            EXPECT_EQ(later->core.file, dir_.path() / c.later.spelling);
            EXPECT_EQ(later->inner.sha1, sha1_of(body));
            EXPECT_EQ(later->inner.handle.has_value(), c.later.keep_open);
            if (later->inner.handle) {
                EXPECT_EQ(test::read_fd(later->inner.handle->fd()), body);
            }
        }
        // In the last case the later entry fails its own digest check, yet the file stays, because
        // it is the valid result of the first entry.
        EXPECT_EQ(slurp(dir_ / "lib" / "a.jar"), c.first == Outcome::ok ? std::optional(body) : std::nullopt);
        // An entry that shares a result still counts as finished, otherwise progress would stop at
        // 2 of 3.
        EXPECT_EQ(r.reports.back()[0], 3u);
        EXPECT_FALSE(std::filesystem::exists(part_path(dir_ / "lib" / "a.jar")));
    }
}

// A later entry naming the same file reports what is true of itself: a URL that was
// fetched and its own expectation. Where the earlier download cannot stand for it (another
// URL, or a check of another expectation failed), it downloads the file itself, after the
// earlier one has ended.
TEST_F(BatchDownload, ALaterEntryOfOneTargetReportsItsOwnUrlAndExpectation) {
    const std::string body = "the library's bytes", other = "another library";
    server_->put("lib.jar", body);
    server_->put("other.jar", other);
    server_->faults(R"({"path":"/gone.jar","status":404})");
    enum class Outcome { ok, status, invalid_sha1 };
    struct Side {
        const char* url_path;
        std::optional<Sha1> sha1;
    };
    const struct Case {
        const char* name;
        Side first, later;
        Outcome first_outcome, later_outcome;
        // Both counts are taken from the log by path. When the two sides name the same URL they
        // count the same requests, so 2 and 2 in a case means two GETs in total, not four.
        std::size_t first_gets, later_gets;
        std::string left;  // the file's content at the end
    } cases[] = {
        {"another URL", {"/lib.jar", sha1_of(body)}, {"/other.jar", sha1_of(other)}, Outcome::ok, Outcome::ok, 1, 1,
         other},
        {"the first URL fails, the later one serves", {"/gone.jar", std::nullopt}, {"/lib.jar", sha1_of(body)},
         Outcome::status, Outcome::ok, 1, 1, body},
        {"the first's own digest fails", {"/lib.jar", sha1_of("something else")}, {"/lib.jar", sha1_of(body)},
         Outcome::invalid_sha1, Outcome::ok, 2, 2, body},
        {"one URL and one expectation fail once", {"/lib.jar", sha1_of("something else")},
         {"/lib.jar", sha1_of("something else")}, Outcome::invalid_sha1, Outcome::invalid_sha1, 1, 1, ""},
        {"another URL that fails", {"/lib.jar", sha1_of(body)}, {"/gone.jar", std::nullopt}, Outcome::ok,
         Outcome::status, 1, 1, body},
    };
    auto outcome = [](const EntryResult& r) {
        if (std::holds_alternative<EntrySuccess>(r)) return Outcome::ok;
        // Also used to tell apart a digest failure that lets the later entry try again from one it
        // shares: with an equal URL and an equal expectation, a second GET could only fail the
        // same way.
        return std::get<EntryError>(r).kind.get_if<EntryErrorKind::InvalidSha1>() ? Outcome::invalid_sha1
                                                                                    : Outcome::status;
    };
    auto url_of = [](const EntryResult& r) {
        // Success and error both carry `core`, so one generic lambda reads the URL whichever
        // alternative the result holds.
        return std::visit([](const auto& e) { return e.core.url; }, r);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->control("/_ctl/log/clear");
        std::filesystem::remove_all(dir_ / "lib");
        std::vector<Entry> entries;
        entries.emplace_back(server_->url(c.first.url_path), dir_ / "lib" / "a.jar");
        entries.back().sha1 = c.first.sha1;
        entries.emplace_back(server_->url(c.later.url_path), dir_.path() / "lib/./a.jar");
        entries.back().sha1 = c.later.sha1;
        Recorder r;
        BatchResult result = runtime::block_on(download_many(client(), r, 40, std::move(entries)));
        ASSERT_EQ(result.entries.size(), 2u);
        EXPECT_EQ(outcome(result.entries[0]), c.first_outcome);
        EXPECT_EQ(outcome(result.entries[1]), c.later_outcome);
        EXPECT_EQ(url_of(result.entries[0]), server_->url(c.first.url_path));
        EXPECT_EQ(url_of(result.entries[1]), server_->url(c.later.url_path));
        EXPECT_EQ(gets(c.first.url_path).size(), c.first_gets);
        EXPECT_EQ(gets(c.later.url_path).size(), c.later_gets);
        // An empty `left` means that no file may exist, not that an empty one does. When the later
        // entry fetches another URL its body ends up in place, and when that fetch fails the first
        // entry's body remains.
        EXPECT_EQ(slurp(dir_ / "lib" / "a.jar"), c.left.empty() ? std::nullopt : std::optional(c.left));
        EXPECT_EQ(r.reports.back()[0], 2u);
        EXPECT_FALSE(std::filesystem::exists(part_path(dir_ / "lib" / "a.jar")));
    }
}

// Two downloads of one target in flight at once: each writes a `.part` file of its own, both
// land (the later one last) and neither leaves its part behind.
runtime::Task<std::vector<std::string>> two_downloads_of(std::filesystem::path target) {
    // Failures are gathered as text and returned, since gtest's ASSERT macros use a plain return,
    // which a coroutine does not allow. The target is a by-value parameter, so the coroutine frame
    // keeps it alive across suspensions.
    std::vector<std::string> failures;
    auto first = co_await PartFile::create(target, {});
    // The second part is created while the first is still open and uncommitted; that overlap is
    // what the test is about.
    auto second = co_await PartFile::create(target, {});
    if (!first || !second) co_return std::vector<std::string>{"create"};
    for (auto* part : {&*first, &*second}) {
        const std::string_view data = part == &*first ? "first" : "second";
        if (auto err = co_await part->write(data)) failures.push_back(err->text());
        if (auto err = co_await part->flush()) failures.push_back(err->text());
    }
    // Commits come after both writes, first then second, so the last rename decides the content.
    // With a shared part file the first commit would move it away and the second would find
    // nothing to rename.
    for (auto* part : {&*first, &*second}) {
        PartFile::Commit done = co_await part->commit(std::nullopt, {}, false);
        if (done.rename_error) failures.push_back(done.rename_error->text());
    }
    co_return failures;
}

TEST_F(BatchDownload, TwoDownloadsOfOneTargetNeverShareAPartFile) {
    const auto target = dir_ / "t" / "f.bin";
    EXPECT_EQ(runtime::block_on(two_downloads_of(target)), std::vector<std::string>{});
    EXPECT_EQ(slurp(target), "second");
    // Counts directory entries instead of looking for part names, so a leftover under any name is
    // noticed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

class Interrupted : public DownloadTest {};

// A download killed in the middle of its body leaves the old file, or none, and never a
// partial target; the next run downloads it whole.
TEST_F(Interrupted, KilledDownloadNeverLeavesAPartialTarget) {
    const std::string body(4 << 20, 'b');
    server_->put("big.bin", body);
    for (const bool with_old : {true, false}) {
        SCOPED_TRACE(with_old ? "old file" : "no old file");
        // Drops the rules of the previous round before the new one is set. The body put above
        // outlives the reset, so it is not put again.
        server_->reset();
        server_->faults(R"({"path":"/big.bin","cut_after":1000000,"stall":true})");
        const auto target = dir_ / (with_old ? "old" : "new") / "big.bin";
        if (with_old) spit(target, "old contents");
        Entry entry(server_->url("/big.bin"), target);
        entry.size = static_cast<std::uint32_t>(body.size());
        // The download runs in a child process so that it can be killed without any cleanup code
        // running. The child works on its own copy of `entry`, and the parent's stays unused for
        // the second run. The child leaves by _exit, which skips the exit handlers and the test
        // framework's teardown.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            NullProgress quiet;
            (void)entry.download(quiet);
            ::_exit(0);
        }
        const auto part = part_path(target);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        // On an error file_size returns the largest uintmax_t, which is not below 1000000; without
        // `|| ec` the loop would end at once while the part file does not exist yet. The size is
        // evaluated first, so `ec` belongs to the same call.
        while ((std::filesystem::file_size(part, ec) < 1000000 || ec) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An EXPECT, so that the kill and the waitpid below still run and no stalled child is left
        // behind when the deadline passes first.
        EXPECT_EQ(std::filesystem::file_size(part, ec), 1000000u);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(slurp(target), with_old ? std::optional<std::string>("old contents") : std::nullopt);

        // Lifts the stall, so the same entry can now fetch the whole 4 MiB. The part left by the
        // killed child must be neither in the way nor still there afterwards.
        server_->reset();
        Recorder r;
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(entry.download(r)));
        EXPECT_EQ(slurp(target), body);
        EXPECT_FALSE(std::filesystem::exists(part));
    }
}

}  // namespace
}  // namespace qls::download

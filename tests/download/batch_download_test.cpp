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
    EXPECT_EQ(r.reports, (std::vector<Report>{{0, 0, 0, 0}}));
}

TEST_F(BatchDownload, UnsizedEntriesStartFirstThenTheLargest) {
    std::vector<Entry> entries;
    const std::optional<std::uint32_t> sizes[] = {std::nullopt, 10, std::nullopt, 10, 5};
    for (std::size_t i = 0; i < 5; ++i) {
        server_->put("o/" + std::to_string(i), std::string(sizes[i].value_or(3), 'x'));
        entries.emplace_back(server_->url("/o/" + std::to_string(i)), dir_ / "o" / std::to_string(i));
        entries.back().size = sizes[i];
    }
    EXPECT_EQ(start_order(entries), (std::vector<std::size_t>{2, 0, 3, 1, 4}));
    // One at a time, the server sees the same order.
    Recorder r;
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
    EXPECT_EQ(r.reports.front(), (Report{0, 5, 0, 25}));
    EXPECT_EQ(r.reports.back(), (Report{5, 5, 31, 25}));  // unsized bytes exceed the total
}

TEST_F(BatchDownload, AtMostFortyInFlightAndTheLargestWaitAtTheGate) {
    constexpr std::size_t n = 100;
    Batch batch;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "g/" + std::to_string(i);
        const std::size_t len = 1 + (i * 37) % 101 * 13;  // distinct enough, some equal
        server_->put(name, std::string(len, static_cast<char>('a' + i % 26)));
        Entry& e = batch.push(server_->url("/" + name), dir_ / name);
        if (i % 9 != 0) {
            e.size = static_cast<std::uint32_t>(len);
            total += static_cast<std::uint32_t>(len);
        }
    }
    const std::vector<std::size_t> order = start_order(batch.entries());
    server_->faults(R"({"pattern":"/g/*","gate":true})");
    Recorder r;
    expected<BatchResult, http::Error> got = unexpected(http::Error(http::ErrorKind::builder, "not run"));
    std::thread runner([&] { got = batch.download(r); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_->stats().find("\"gate_waiting\": 40") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string held = server_->stats();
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
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stod(TestServer::field(a, "start")) < std::stod(TestServer::field(b, "start"));
    });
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
    for (std::size_t i = 1; i < r.reports.size(); ++i) EXPECT_LE(r.reports[i - 1][0], r.reports[i][0]);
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
        EXPECT_EQ(slurp(dir_ / "e" / std::to_string(i)).has_value(), i % 2 == 0) << i;
    }
}

class Interrupted : public DownloadTest {};

// A download killed in the middle of its body leaves the old file, or none, and never a
// partial target; the next run downloads it whole.
TEST_F(Interrupted, KilledDownloadNeverLeavesAPartialTarget) {
    const std::string body(4 << 20, 'b');
    server_->put("big.bin", body);
    for (const bool with_old : {true, false}) {
        SCOPED_TRACE(with_old ? "old file" : "no old file");
        server_->reset();
        server_->faults(R"({"path":"/big.bin","cut_after":1000000,"stall":true})");
        const auto target = dir_ / (with_old ? "old" : "new") / "big.bin";
        if (with_old) spit(target, "old contents");
        Entry entry(server_->url("/big.bin"), target);
        entry.size = static_cast<std::uint32_t>(body.size());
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
        while ((std::filesystem::file_size(part, ec) < 1000000 || ec) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(std::filesystem::file_size(part, ec), 1000000u);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(slurp(target), with_old ? std::optional<std::string>("old contents") : std::nullopt);

        server_->reset();
        Recorder r;
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(entry.download(r)));
        EXPECT_EQ(slurp(target), body);
        EXPECT_FALSE(std::filesystem::exists(part));
    }
}

}  // namespace
}  // namespace qls::download

/*
 * Checks how entries, batches, results and progress handlers behave in memory, without a server.
 * Entries go into a Batch, are adjusted through the reference push returns, and must read back
 * unchanged from entries(). The result tests cover how failures are indexed and wrapped and who
 * closes a file kept open. The last test sends reports through the handler adapters.
 */
#include "download/entry.hpp"
#include "download/handler.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace qls::download {
namespace {

TEST(Batch, PushGivesEntriesWithTheDefaultsThatCallersAdjust) {
    Batch batch;
    Entry& first = batch.push("https://example.invalid/a.jar", "libraries/a.jar");
    EXPECT_FALSE(first.size);
    EXPECT_FALSE(first.sha1);
    EXPECT_FALSE(first.cache);
    EXPECT_FALSE(first.keep_open);
    EXPECT_EQ(first.retry, 2);
    // Written before the next push. The tests rely only on the reference from the latest push, not
    // on older ones staying valid.
    first.size = 10;
    batch.push("https://example.invalid/b.jar", "libraries/b.jar").keep_open = true;
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.entries()[0].size, 10u);
    EXPECT_TRUE(batch.entries()[1].keep_open);

    // Taking the entries leaves the batch empty, and restoring puts the same number back, so a
    // caller can borrow the list.
    auto taken = batch.take_entries();
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(taken.size(), 2u);
    batch.restore_entries(std::move(taken));
    EXPECT_EQ(batch.size(), 2u);
}

// Queued entries are kept in compact form; each comes back exactly as it was pushed,
// whatever the shape of its URL and path.
TEST(Batch, EntriesComeBackAsPushed) {
    const struct Case {
        std::string url;
        std::filesystem::path file;
    } cases[] = {
        {"https://h/objects/ab/abcdef", "/main/assets/objects/ab/abcdef"},  // one name for both
        {"https://h/objects/ab/abcdef", "/main/assets/objects/cd/abcdef"},  // same name, other folder
        {"https://h/a.jar", "a.jar"},                                       // no folder
        {"https://h/q/b.jar", "/libs/c.jar"},                               // names of one length
        {"no-slash", "lib//./x/"},                                          // spelled oddly, ends in '/'
        {"", ""},
        {"https://h/", "/"},
        {"https://h/objects/ab/abcdef", "/main/assets/objects/ab/abcdef"},  // the first again
    };
    Batch batch;
    std::vector<Entry> pushed;
    std::uint32_t n = 0;
    for (const Case& c : cases) {
        Entry& e = batch.push(c.url, c.file);
        // The different divisors give the entries different mixes of set and unset fields. For n =
        // 6 the size is 6000, the hash starts with 6, max_body is 600, retry is 6 and the three
        // flags are off. For n = 0 the size is a set 0, which must not come back as no size.
        if (n % 2 == 0) e.size = n * 1000;
        if (n % 3 == 0) e.sha1 = Sha1{static_cast<std::uint8_t>(n), 1, 2};
        e.cache = n % 2 == 1;
        e.keep_open = n % 3 == 1;
        e.executable = n % 4 == 1;
        if (n % 4 == 2) e.max_body = n * 100;
        e.retry = static_cast<std::uint8_t>(n);
        // Copied after the last change and before the next push, so the expected values do not
        // depend on the batch's storage.
        pushed.push_back(e);
        ++n;
    }
    const std::vector<Entry>& got = batch.entries();
    ASSERT_EQ(got.size(), pushed.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].url, pushed[i].url);
        // Compares the spelling. Path equality goes element by element and would accept "lib/./x/"
        // in place of "lib//./x/".
        EXPECT_EQ(got[i].file.native(), pushed[i].file.native());
        EXPECT_EQ(got[i].size, pushed[i].size);
        EXPECT_EQ(got[i].sha1, pushed[i].sha1);
        EXPECT_EQ(got[i].cache, pushed[i].cache);
        EXPECT_EQ(got[i].keep_open, pushed[i].keep_open);
        EXPECT_EQ(got[i].executable, pushed[i].executable);
        EXPECT_EQ(got[i].max_body, pushed[i].max_body);
        EXPECT_EQ(got[i].retry, pushed[i].retry);
    }
    // While the batch is unchanged every call gives the same list (begin and end of two calls
    // pair up), showing what the caller set through the reference of the last push.
    Entry& last = batch.push("https://h/last", "last");
    // A reference, not a copy: the address check below needs the list object itself.
    const std::vector<Entry>& before = batch.entries();
    last.size = 7;
    const std::vector<Entry>& after = batch.entries();
    EXPECT_EQ(&before, &after);
    // The size was set after the list had first been asked for, so a list built once and never
    // updated would fail here.
    EXPECT_EQ(after.back().size, 7u);
    // begin and end come from two separate calls; were these different lists, the distance would
    // be undefined. Eight rows and the last push make 9.
    EXPECT_EQ(std::distance(batch.entries().begin(), batch.entries().end()),
              static_cast<std::ptrdiff_t>(pushed.size() + 1));
}

TEST(BatchResult, FromEntryErrorHoldsOneFailureAtIndexZero) {
    EntryError error{{"https://example.invalid/x", "x"}, EntryErrorKind::invalid_status(404)};
    BatchResult r = BatchResult::from_entry_error(std::move(error));
    ASSERT_EQ(r.entries.size(), 1u);
    // errors holds positions in entries, not the errors themselves.
    EXPECT_EQ(r.errors, std::vector<std::size_t>{0});
    const auto* failed = std::get_if<EntryError>(&r.entries[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->core.url, "https://example.invalid/x");
    ASSERT_NE(failed->kind.get_if<EntryErrorKind::InvalidStatus>(), nullptr);
    EXPECT_EQ(failed->kind.get_if<EntryErrorKind::InvalidStatus>()->status, 404);
}

// A caller that handles I/O failures can look at the cause and find the timeout there, while the
// outer error still says http and keeps the URL.
TEST(EntryErrorKind, BoxesHttpErrorsAsInternal) {
    auto kind = EntryErrorKind::from_http_error(http::Error(http::ErrorKind::timeout, "operation timed out", "u"));
    const auto* internal = kind.get_if<EntryErrorKind::Internal>();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->error.kind(), qls::ErrorKind::http);
    EXPECT_EQ(internal->error.http_url(), "u");
    ASSERT_NE(internal->error.cause(), nullptr);
    EXPECT_EQ(internal->error.cause()->io_kind(), IoKind::timed_out);
}

TEST(EntrySuccess, DroppingAResultClosesItsKeptOpenFile) {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        BatchResult r;
        // The handle takes over the descriptor here, so the test does not close it itself.
        r.entries.emplace_back(EntrySuccess{{"u", "f"}, {0, {}, FileHandle(fd)}});
        // F_GETFD fails with -1 on a closed descriptor. This check shows that moving the handle
        // into the result did not close it early.
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    // Nothing opens a file between the end of the block and this line, so the number cannot have
    // been given out again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(Handler, AdaptersPassEachReportOnceAndUnchanged) {
    std::vector<std::array<std::uint32_t, 4>> seen;
    auto fn = progress_fn([&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        seen.push_back({a, b, c, d});
    });
    ForwardProgress forward(fn);
    // Calling through the base class takes the path a download uses: the virtual call, then the
    // wrapper, then the function.
    Handler& h = forward;
    h.on_progress(1, 2, 3, 4);
    h.on_progress(0, 0, 4294967295u, 0);
    NullProgress null;
    null.on_progress(9, 9, 9, 9);
    // Two calls, two records: nothing was forwarded twice, and the null handler added nothing.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(seen[1], (std::array<std::uint32_t, 4>{0, 0, 4294967295u, 0}));
}

}  // namespace
}  // namespace qls::download

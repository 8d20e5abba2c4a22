/*
 * Tests downloads that keep a cached copy: the body file plus a side file holding its URL, size,
 * SHA-1 and validators. The fixture serves one small document, and `prime` downloads it once so
 * that both files exist. Tests then change the server's answer, the side file or the entry,
 * download again, and check what was sent, what came back and what is on disk. A usable pair turns
 * the next request into a conditional one, and a 304 or a refused connection is then answered from
 * disk. The last tests cover failing side file writes and the choice of cache folder.
 */
#include "download/cache_check.hpp"
#include "download/cache_meta.hpp"
#include "download/entry.hpp"
#include "download_fixture.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <set>

namespace qls::download {
namespace {

using test::DownloadTest;
using test::Recorder;
using test::Report;
using test::sha1_of;
using test::slurp;
using test::spit;
using test::TestServer;

// Twenty bytes long; the cap, size and file limit tests below depend on that length.
const std::string kDoc = R"({"versions":[1,2,3]})";

// Searches for the quoted name followed by a colon, as a key of the JSON log line. The match is
// case-sensitive and covers the line as a whole, not a parsed header list.
bool has_header(const std::string& log_line, const std::string& name) {
    return log_line.find("\"" + name + "\":") != std::string::npos;
}

class CacheDownload : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        server_->put("doc.json", kDoc);
    }
    // Whatever URL is passed, the target stays `file_`, so an entry for an unreachable address
    // meets the copy that `prime` stored. An empty URL means the test server's document.
    Entry cached_entry(std::string url = {}) const {
        Entry e(url.empty() ? server_->url("/doc.json") : std::move(url), file_);
        e.cache = true;
        return e;
    }
    // Downloads once from the server so that the file and its side file are in place.
    void prime() {
        Recorder r;
        // A failing ASSERT leaves only this helper, not the calling test, which then runs on
        // without a cached copy.
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r)));
        ASSERT_TRUE(std::filesystem::exists(side_));
        // Removes the priming request from the log, so that tests can expect exactly one GET for
        // their own download.
        server_->control("/_ctl/log/clear");
    }
    // Initialized when the fixture is constructed, before SetUp runs, so `dir_` must already be
    // usable in the base class by then.
    std::filesystem::path file_ = dir_ / "meta" / "doc.json";
    std::filesystem::path side_ = dir_ / "meta" / "doc.json.cache";
};

TEST_F(CacheDownload, SideFileHoldsTheExactMetaOfTheDownload) {
    // The rule text is JSON, so the header that goes out is `"v1\"x"`, with quotes and a backslash
    // of its own. In the side file each of those characters is escaped once more, which checks
    // that the writer escapes properly.
    server_->faults(R"({"path":"/doc.json","no_validators":true,"headers":{"ETag":"\"v1\\\"x\""}})");
    Recorder r;
    ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r)));
    // An exact comparison: key order, the absence of spaces and an explicit null for the missing
    // date are all part of the expected format.
    EXPECT_EQ(slurp(side_), "{\"url\":\"" + server_->url("/doc.json") + "\",\"size\":" + std::to_string(kDoc.size()) +
                                ",\"sha1\":\"" + sha1_hex(sha1_of(kDoc)) + "\",\"etag\":\"\\\"v1\\\\\\\"x\\\"\"," +
                                "\"last_modified\":null}");
    ASSERT_EQ(gets("/doc.json").size(), 1u);
    EXPECT_FALSE(has_header(gets("/doc.json")[0], "If-None-Match"));
}

// A validator goes into the side file only when it is visible ASCII and tabs: anything else
// could not be sent back in a header as it came. With neither left, there is no side file.
TEST_F(CacheDownload, OnlyPrintableValidatorsAreStored) {
    struct Case {
        const char* etag;           // JSON strings, as the server's fault rule gives the headers
        const char* last_modified;
        const char* stored;         // the side file's validator members; nullptr: no side file
    };
    const char* lm = R"("Tue, 01 Jan 2030 00:00:00 GMT")";
    // Each validator is judged on its own. A tab passes; U+0001, DEL (U+007F) and a letter beyond
    // ASCII each drop the tag and leave the date. In the last row both are unfit, so nothing is
    // stored.
    const Case cases[] = {
        {R"("\"e\tt\"")", lm, R"("etag":"\"e\tt\"","last_modified":"Tue, 01 Jan 2030 00:00:00 GMT")"},
        {R"("\"e\u0001\"")", lm, R"("etag":null,"last_modified":"Tue, 01 Jan 2030 00:00:00 GMT")"},
        {R"("\"e\u007f\"")", lm, R"("etag":null,"last_modified":"Tue, 01 Jan 2030 00:00:00 GMT")"},
        {R"("\"caf\u00e9\"")", lm, R"("etag":null,"last_modified":"Tue, 01 Jan 2030 00:00:00 GMT")"},
        {R"("\"v\"")", R"("Tue, 01 Jan 2030\u0002 00:00:00 GMT")", R"("etag":"\"v\"","last_modified":null)"},
        {R"("\"e\u0001\"")", R"("Tue, 01 Jan 2030 00:00:00 GMT\u00ff")", nullptr},
    };
    for (const Case& c : cases) {
        const std::string which = std::string(c.etag) + " " + c.last_modified;
        server_->reset();
        server_->faults(std::string(R"({"path":"/doc.json","no_validators":true,"headers":{"ETag":)") + c.etag +
                        R"(,"Last-Modified":)" + c.last_modified + "}}");
        // Without this the side file of the previous case would make the request conditional, and
        // the last case could find a file it did not write. The body file may stay, as it does not
        // count as cached without its side file.
        std::filesystem::remove(side_);
        Recorder r;
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r))) << which;
        const auto side = slurp(side_);
        if (!c.stored) {
            EXPECT_FALSE(side) << which << ": " << side.value_or("");
            continue;
        }
        ASSERT_TRUE(side) << which;
        // The leading comma ties the match to the start of a member, and the closing brace to the
        // end of the file, so nothing may follow the two validators.
        EXPECT_TRUE(side->ends_with(std::string(",") + c.stored + "}")) << which << ": " << *side;
    }
}

TEST_F(CacheDownload, NotModifiedServesTheCachedCopyOpenAtItsStart) {
    prime();
    const auto side_before = slurp(side_);
    Entry e = cached_entry();
    e.keep_open = true;
    // The expectations are wrong on purpose, in digest and in size (3 instead of 20): a 304 must
    // still succeed and report the real values of the cached copy.
    e.sha1 = sha1_of("not what is cached");  // a cached copy is not checked against it
    e.size = 3;
    Recorder r;
    EntryResult got = e.download(r);
    ASSERT_TRUE(std::holds_alternative<EntrySuccess>(got));
    const auto& inner = std::get<EntrySuccess>(got).inner;
    EXPECT_EQ(inner.size, kDoc.size());
    EXPECT_EQ(inner.sha1, sha1_of(kDoc));
    ASSERT_TRUE(inner.handle);
    char buf[64];
    // Reads from wherever the handle stands. If checking the copy had left the offset at the end,
    // this would return 0 bytes and the comparison would fail.
    const ssize_t n = ::read(inner.handle->fd(), buf, sizeof buf);
    // read returns -1 on failure; clamping to 0 keeps the cast from turning it into a huge length.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), kDoc);
    // No body arrives with a 304, so received bytes stay at 0 while the entry is counted as
    // finished. The expected total is the entry's own 3, not the cached size.
    EXPECT_EQ(r.reports, (std::vector<Report>{{0, 1, 0, 3}, {1, 1, 0, 3}}));
    auto log = gets("/doc.json");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(TestServer::field(log[0], "status"), "304");
    EXPECT_TRUE(has_header(log[0], "If-None-Match"));
    EXPECT_TRUE(has_header(log[0], "If-Modified-Since"));
    EXPECT_EQ(slurp(side_), side_before);
}

TEST_F(CacheDownload, UnreachableServerServesTheCachedCopyOnlyWhenThereIsOne) {
    // Port 1 on the loopback refuses connections.
    const std::string refused = "http://127.0.0.1:1/doc.json";
    {
        Recorder r;
        EntryResult got = cached_entry(refused).download(r);
        ASSERT_TRUE(std::holds_alternative<EntryError>(got));
        // With nothing on disk to fall back on, the refused connection surfaces as an internal
        // error of the http kind, and no empty target is left behind.
        const auto* internal = std::get<EntryError>(got).kind.get_if<EntryErrorKind::Internal>();
        ASSERT_NE(internal, nullptr);
        EXPECT_EQ(internal->error.kind(), qls::ErrorKind::http);
        EXPECT_FALSE(std::filesystem::exists(file_));
    }
    prime();
    const auto side_before = slurp(side_);
    Recorder r;
    // The side file names the test server's URL while this entry asks for another one, and the
    // copy still serves: it is found by the target's path, not by comparing URLs.
    EntryResult got = cached_entry(refused).download(r);
    ASSERT_TRUE(std::holds_alternative<EntrySuccess>(got));
    EXPECT_EQ(std::get<EntrySuccess>(got).inner.sha1, sha1_of(kDoc));
    EXPECT_EQ(slurp(file_), kDoc);
    EXPECT_EQ(slurp(side_), side_before);
}

// A document read whole is held to its cap also when its cached copy serves: a copy kept
// by a download without the cap is the body error, never read.
TEST_F(CacheDownload, ACachedCopyOverTheCapIsTheBodyError) {
    prime();
    const auto side_before = slurp(side_);
    struct Case {
        const char* name;
        std::string url;  // the copy serves for a 304 and for a refused connection alike
        std::uint32_t cap;
        bool served;
    };
    // The cap is inclusive: with 20 bytes cached, a cap of 19 fails and a cap of 20 serves.
    const std::uint32_t size = static_cast<std::uint32_t>(kDoc.size());
    const Case cases[] = {
        {"not modified, one byte over", server_->url("/doc.json"), size - 1, false},
        {"refused, one byte over", "http://127.0.0.1:1/doc.json", size - 1, false},
        {"not modified, at the cap", server_->url("/doc.json"), size, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry e = cached_entry(c.url);
        e.keep_open = true;
        e.max_body = c.cap;
        Recorder r;
        EntryResult got = e.download(r);
        EXPECT_EQ(std::holds_alternative<EntrySuccess>(got), c.served);
        if (!c.served) {
            ASSERT_TRUE(std::holds_alternative<EntryError>(got));
            const auto* internal = std::get<EntryError>(got).kind.get_if<EntryErrorKind::Internal>();
            ASSERT_NE(internal, nullptr);
            // The whole text is compared, so the message has to name the entry's cap and not the
            // size of the copy.
            EXPECT_EQ(internal->error.text(), "error reading response body: larger than the " +
                                                  std::to_string(c.cap) + " bytes a reply may have");
        }
        // Being over this entry's cap does not invalidate the cache; an entry without the cap can
        // still use both files.
        EXPECT_EQ(slurp(file_), kDoc);
        EXPECT_EQ(slurp(side_), side_before);
    }
}

TEST_F(CacheDownload, OtherFailuresWithACachedCopyKeepFileAndSideFile) {
    prime();
    const auto side_before = slurp(side_);
    struct Case {
        const char* name;
        const char* faults;
        bool internal;
    };
    // Unlike a refused connection, these are failures after the server was reached, and the cached
    // copy does not stand in for them. The 404 is reported as an error of its own kind, the cut
    // body and the refused redirect as internal ones.
    const Case cases[] = {
        {"404", R"({"path":"/doc.json","status":404})", false},
        {"200 cut on every attempt", R"({"path":"/doc.json","cut_after":3,"no_validators":true})", true},
        {"refused redirect", R"({"path":"/doc.json","redirect":{"to":"file:///etc/passwd"}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->reset();
        server_->faults(c.faults);
        Recorder r;
        EntryResult got = cached_entry().download(r);
        ASSERT_TRUE(std::holds_alternative<EntryError>(got));
        EXPECT_EQ(std::get<EntryError>(got).kind.get_if<EntryErrorKind::Internal>() != nullptr, c.internal);
        // Three bytes of a new body did arrive in the cut case; they must not reach the target, or
        // the side file would describe a file that is no longer there.
        EXPECT_EQ(slurp(file_), kDoc);
        EXPECT_EQ(slurp(side_), side_before);
    }
}

TEST_F(CacheDownload, DamagedSideFilesFallBackToAnUnconditionalGet) {
    const std::string sha = sha1_hex(sha1_of(kDoc));
    const std::string head = "{\"url\":\"u\",\"size\":" + std::to_string(kDoc.size());
    const std::string tail = ",\"sha1\":\"" + sha + "\",\"etag\":\"x\",\"last_modified\":null}";
    // In order: a digest of 39 hex digits, a negative size, a size of 2^32 that is one more than
    // 32 bits can hold, a comma before the closing brace, and a `size` member given twice. Each
    // breaks one thing, so the reader must be strict about all five.
    const std::string damaged[] = {
        head + ",\"sha1\":\"" + sha.substr(1) + "\",\"etag\":\"x\",\"last_modified\":null}",
        "{\"url\":\"u\",\"size\":-1" + tail,
        "{\"url\":\"u\",\"size\":4294967296" + tail,
        head + tail.substr(0, tail.size() - 1) + ",}",
        head + ",\"size\":1" + tail,
    };
    for (const std::string& side : damaged) {
        SCOPED_TRACE(side);
        server_->control("/_ctl/log/clear");
        // The body is intact and matches the size and digest used to build the strings, so only
        // the side file can be the reason for the full GET.
        spit(file_, kDoc);
        spit(side_, side);
        Recorder r;
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r)));
        auto log = gets("/doc.json");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(TestServer::field(log[0], "status"), "200");
        EXPECT_FALSE(has_header(log[0], "If-None-Match"));
        EXPECT_FALSE(has_header(log[0], "If-Modified-Since"));
        auto rewritten = read_cache_meta(slurp(side_).value_or(""));
        ASSERT_TRUE(rewritten);
        // The damaged texts say `u` as their URL, so finding the real one proves that the download
        // wrote the side file anew.
        EXPECT_EQ(rewritten->url, server_->url("/doc.json"));
    }
}

TEST_F(CacheDownload, ValidatorsWithLineEndsInTheSideFileAreNotSent) {
    // A side file is a file on disk like any other: a line end in a validator would end the
    // header and start one of its own.
    struct Case {
        const char* etag;
        const char* last_modified;
        bool sends_etag;
        bool sends_date;
    };
    // Validators are filtered one by one. The first two rows leave nothing to send, so the GET is
    // unconditional; a NUL drops only the tag of the third row and DEL only the date of the
    // fourth, while the tab in its tag is allowed.
    const Case cases[] = {
        {R"("x\r\nX-Injected: yes")", "null", false, false},
        {"null", R"("Mon, 01 Jan 2024 00:00:00 GMT\nX-Injected: yes")", false, false},
        {R"("v\u0000")", R"("Mon, 01 Jan 2024 00:00:00 GMT")", false, true},
        {R"("\"v1\"\tw")", R"("\u007f")", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.etag) + " " + c.last_modified);
        server_->control("/_ctl/log/clear");
        spit(file_, kDoc);
        // Valid JSON with the right size and digest, so the file is not dismissed as damaged and
        // the check of each validator is what decides.
        spit(side_, "{\"url\":\"u\",\"size\":" + std::to_string(kDoc.size()) + ",\"sha1\":\"" +
                        sha1_hex(sha1_of(kDoc)) + "\",\"etag\":" + c.etag + ",\"last_modified\":" +
                        c.last_modified + "}");
        Recorder r;
        ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r)));
        auto log = gets("/doc.json");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(has_header(log[0], "X-Injected"));
        EXPECT_EQ(has_header(log[0], "If-None-Match"), c.sends_etag);
        EXPECT_EQ(has_header(log[0], "If-Modified-Since"), c.sends_date);
    }
}

TEST_F(CacheDownload, AnswerWithoutValidatorsLeavesTheSideFileAsItWas) {
    // Not readable as a side file, so the request is unconditional. The answer brings no
    // validators, so there is nothing to store and the text stays untouched, although the body was
    // replaced.
    spit(side_, "not a side file");
    server_->faults(R"({"path":"/doc.json","no_validators":true})");
    Recorder r;
    ASSERT_TRUE(std::holds_alternative<EntrySuccess>(cached_entry().download(r)));
    EXPECT_EQ(slurp(file_), kDoc);
    EXPECT_EQ(slurp(side_), "not a side file");
}

// Files larger than `bytes` cannot be written while it lives (EFBIG instead of SIGXFSZ).
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because its default action would end the
    // process at the first oversized write. Only the soft limit is lowered; the hard one stays, so
    // the old value can be restored without privileges. Both settings are process-wide, so an
    // instance should live no longer than the download it is meant for.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Undoes the steps in reverse: the limit is raised first, so no write can meet the default
    // signal action while the low limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_{};
    sighandler_t old_signal_ = SIG_DFL;
};

// Gives every name in the folder, so a leftover temporary shows up whatever it is called.
std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST_F(CacheDownload, SideFileThatCannotBeReplacedLeavesNoTemporaryBehind) {
    struct Case {
        const char* name;
        bool write_fails;  // else the side file's name is taken by a folder
    };
    const Case cases[] = {{"write fails", true}, {"rename fails", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file_.parent_path());
        if (c.write_fails) {
            spit(side_, "old side file");
        } else {
            // Renaming a file onto a folder fails, and the inner folder keeps it from being
            // removed as an empty one. This also creates the parent folder that the body goes
            // into.
            std::filesystem::create_directories(side_ / "inside");
        }
        const EntryResult got = [&] {
            // The body (21 bytes) fits, the side file (over 100) does not.
            std::optional<FileSizeLimit> limit;
            // The optional keeps the limit inside the lambda, so it is lifted before the checks
            // below run. At 64 bytes the 20-byte body passes and the side file does not.
            if (c.write_fails) limit.emplace(64);
            Recorder r;
            return cached_entry().download(r);
        }();
        EXPECT_EQ(slurp(file_), kDoc);
        if (c.write_fails) {
            // The download succeeds; the old side file, no longer describing it, is gone.
            EXPECT_TRUE(std::holds_alternative<EntrySuccess>(got));
            EXPECT_EQ(names_in(file_.parent_path()), (std::set<std::string>{"doc.json"}));
        } else {
            // Here the old side file's name cannot be cleared, so the download reports an error
            // even though the new body is already in place.
            ASSERT_TRUE(std::holds_alternative<EntryError>(got));
            EXPECT_NE(std::get<EntryError>(got).kind.get_if<EntryErrorKind::Internal>(), nullptr);
            EXPECT_EQ(names_in(file_.parent_path()), (std::set<std::string>{"doc.json", "doc.json.cache"}));
            EXPECT_TRUE(std::filesystem::exists(side_ / "inside"));
        }
    }
}

TEST_F(CacheDownload, UrlKeyedEntriesLiveInThePerUserCacheFolder) {
    // Points the cache root into the scratch folder, so the test does not touch the real cache of
    // the user who runs it.
    platform::test::ScopedEnv xdg("XDG_CACHE_HOME", (dir_ / "xdg").string());
    auto a = Entry::new_cached("abc");
    ASSERT_TRUE(a);
    // The file name is the SHA-1 of the URL text in hex; this is the well-known digest of `abc`. A
    // URL of any length and with any characters thus becomes a fixed name of 40 characters.
    EXPECT_EQ(a->file, dir_ / "xdg" / "quillstone-cache" / "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_TRUE(a->cache);
    EXPECT_FALSE(a->keep_open);
    EXPECT_FALSE(a->size);
    EXPECT_FALSE(a->sha1);
    EXPECT_EQ(a->retry, 2);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "xdg"));  // created by the download

    Batch batch;
    // Yields access to the entry inside the batch, not to a copy: the flag set through it below is
    // what makes `entries()[0]` return an open handle.
    auto pushed = batch.push_cached(server_->url("/doc.json"));
    ASSERT_TRUE(pushed);
    (*pushed)->keep_open = true;
    EXPECT_EQ((*pushed)->file.filename().string(), sha1_hex(sha1_of(server_->url("/doc.json"))));
    Recorder r;
    EntryResult got = batch.entries()[0].download(r);
    ASSERT_TRUE(std::holds_alternative<EntrySuccess>(got));
    EXPECT_TRUE(std::get<EntrySuccess>(got).inner.handle);
    EXPECT_EQ(slurp(batch.entries()[0].file), kDoc);
    EXPECT_TRUE(std::filesystem::exists(side_file_path(batch.entries()[0].file)));

    // These overrides are stacked on the first one and destroyed in reverse order, so each puts
    // back what it found. With neither cache variable nor home folder, the temporary folder is
    // used, and the user id in the name keeps users of one machine apart.
    platform::test::ScopedEnv no_xdg("XDG_CACHE_HOME", std::nullopt);
    platform::test::ScopedEnv no_home("HOME", std::nullopt);
    platform::test::ScopedEnv tmp("TMPDIR", dir_.path().string());
    auto fallback = Entry::new_cached("abc");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->file.parent_path(), dir_ / ("quillstone-cache-" + std::to_string(::getuid())));
}

}  // namespace
}  // namespace qls::download

/*
 * Checks how the version manifest is read from a file descriptor and how it is requested over HTTP
 * with a cached copy to fall back on. For reading, entry() and manifest_with() assemble JSON text,
 * and read_text() passes it through a scratch file. The RequestManifest fixture puts such a text
 * on a local server and points the meta URL and the cache directory at its own resources. Failures
 * are checked by their path in the document or by their kind of base::Error.
 */
#include "moj/manifest.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "download/handler.hpp"
#include "json/json.hpp"
#include "platform/scratch.hpp"
#include "support/test_server.hpp"
#include "support/vendor_samples.hpp"

namespace qls::moj {
namespace {

namespace fs = std::filesystem;

const std::string kVendorManifest = (qls::test::vendor_samples() / "mojang/version_manifest_v2.json").string();

// The members are pasted in after releaseTime, so a non-empty argument must begin with a comma. An
// empty one gives an entry without the required url.
std::string entry(std::string_view members) {
    return std::string("{\"id\":\"1.0\",\"type\":\"release\",\"time\":\"2011-11-17T22:00:00+00:00\",") +
           "\"releaseTime\":\"2011-11-17T22:00:00Z\"" + std::string(members) + "}";
}

// Takes one entry or several already joined by commas. "latest" names "1.0" even when no such
// entry is listed, which reading alone does not object to.
std::string manifest_with(std::string_view version) {
    return "{\"latest\":{\"release\":\"1.0\",\"snapshot\":\"1.0\"},\"versions\":[" + std::string(version) + "]}";
}

// The text written to a file, read back through the file reader (the one the request uses).
expected<MojangManifest, json::JsonPathError> read_text(const platform::test::ScratchDir& dir, std::string_view text) {
    const fs::path file = dir / "m.json";
    // The unnamed stream closes at the end of the statement, so the text is complete before the
    // file is opened again. Each call overwrites the same file.
    std::ofstream(file, std::ios::binary) << text;
    const int fd = ::open(file.c_str(), O_RDONLY);
    auto m = read_manifest_file(fd);
    ::close(fd);
    return m;
}

TEST(MojangManifest, ReadsTheVendorsManifest) {
    const int fd = ::open(kVendorManifest.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto m = read_manifest_file(fd);
    ::close(fd);
    ASSERT_TRUE(m) << m.error().path().text();
    EXPECT_EQ(m->versions.size(), 907u);
    EXPECT_EQ(m->latest.release, "26.2");
    EXPECT_EQ(m->latest.snapshot, "26.3-snapshot-9");
    const MojangManifestVersion* v = m->find("26.2");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, base::VersionType::release);
    EXPECT_EQ(v->compliance_level, 1u);
    EXPECT_EQ(v->download.url, "https://piston-meta.mojang.com/v1/packages/c75d82e7fa6eca5a043dab0c6cf77cb8317644f4/26.2.json");
    EXPECT_EQ(json::sha1_hex(*v->download.sha1), "c75d82e7fa6eca5a043dab0c6cf77cb8317644f4");
    EXPECT_EQ(v->release_time.unix_seconds, 1781611413);  // 2026-06-16T12:03:33Z
    // Looking at the last entry as well shows that the list was read to its end.
    EXPECT_EQ(m->versions.back().type, base::VersionType::old_alpha);
}

TEST(MojangManifest, VersionEntries) {
    platform::test::ScratchDir dir;
    auto one = [&](std::string_view members) { return read_text(dir, manifest_with(entry(members))); };

    // An entry with just the required members: compliance level, size and SHA-1 stay unset and do
    // not default to zero.
    auto plain = one(",\"url\":\"u\"");
    ASSERT_TRUE(plain);
    const MojangManifestVersion& v = plain->versions.at(0);
    EXPECT_FALSE(v.compliance_level);
    EXPECT_FALSE(v.download.size);
    EXPECT_FALSE(v.download.sha1);
    EXPECT_EQ(v.time, v.release_time);  // +00:00 and Z name the same instant
    // 15295 days of 86400 seconds plus 22 hours, 79200 seconds, make 1321567200.
    EXPECT_EQ(v.release_time.unix_seconds, 1321567200);

    // An explicit null counts as absent, and an unknown member is skipped together with everything
    // nested in it.
    auto full = one(",\"complianceLevel\":null,\"url\":\"u\",\"size\":12,\"sha1\":\"" + std::string(40, 'a') +
                    "\",\"extra\":{\"deep\":[1,2]}");
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->versions[0].compliance_level);
    EXPECT_EQ(full->versions[0].download.size, 12u);
    ASSERT_TRUE(full->versions[0].download.sha1);

    // An offset of -02:30 means 12:00 local time is 14:30 UTC, so both fields name one instant.
    // The half second is kept as 500000000 nanoseconds.
    auto offset = read_text(dir, manifest_with(
        "{\"id\":\"a\",\"type\":\"old_alpha\",\"time\":\"2010-06-30T12:00:00.5-02:30\",\"releaseTime\":"
        "\"2010-06-30T14:30:00.5Z\",\"url\":\"u\",\"complianceLevel\":0}"));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->versions[0].time, offset->versions[0].release_time);
    EXPECT_EQ(offset->versions[0].time.nanos, 500000000u);
    // Zero is a value of its own here, distinct from the unset level above.
    EXPECT_EQ(offset->versions[0].compliance_level, 0u);

    // Unknown members are also skipped at the top level and inside "latest", and an empty version
    // list is valid.
    auto extra_top = read_text(dir, "{\"x\":1,\"latest\":{\"release\":\"r\",\"snapshot\":\"s\",\"y\":[]},\"versions\":[]}");
    ASSERT_TRUE(extra_top);
    EXPECT_EQ(extra_top->latest.snapshot, "s");
}

TEST(MojangManifest, DamagedDocumentsFailAtTheirPath) {
    platform::test::ScratchDir dir;
    // A valid first entry moves the damaged one to index 1, which proves that the path counts
    // entries.
    const std::string ok = entry(",\"url\":\"u\"");
    struct Case {
        std::string text;
        std::string path;
        std::string message;
    };
    // A missing or duplicate member is reported at the entry itself, a bad value of type or
    // releaseTime at that member. Text that ends right after "[" fails at versions[0], the element
    // the reader was waiting for.
    for (const Case& c : {
             Case{manifest_with(ok + "," + entry("")), "versions[1]", "missing field `url`"},
             Case{manifest_with(ok + "," + entry(",\"url\":\"u\",\"id\":\"x\"")), "versions[1]", "duplicate field `id`"},
             Case{manifest_with(ok + ",{\"id\":\"a\",\"type\":\"release\",\"time\":\"2011-11-17T22:00:00+00:00\","
                                     "\"releaseTime\":\"2011-11-17T22:00:00+0000\",\"url\":\"u\"}"),
                  "versions[1].releaseTime", "invalid"},  // no lenient retry
             Case{manifest_with("{\"id\":\"a\",\"type\":\"beta\"}"), "versions[0].type", "unknown variant `beta`"},
             // The download members are read after the entry's own, at the entry's path.
             Case{manifest_with(entry(",\"url\":\"u\",\"size\":-1")), "versions[0]", "invalid value"},
             Case{manifest_with(entry(",\"url\":\"u\",\"sha1\":\"abc\"")), "versions[0]", "40 hex"},
             Case{"{\"versions\":[]}", "", "missing field `latest`"},
             Case{"{\"latest\":{\"release\":\"r\",\"snapshot\":\"s\"},\"versions\":[", "versions[0]", "EOF"},
         }) {
        auto m = read_text(dir, c.text);
        ASSERT_FALSE(m) << c.text;
        // An empty path in the table stands for the document root, which the error prints as ".".
        EXPECT_EQ(m.error().path().text(), c.path.empty() ? "." : c.path) << c.text;
        // Just a part of the message is compared, so position details in the text do not matter.
        EXPECT_NE(m.error().error().text().find(c.message), std::string::npos) << m.error().error().text();
    }
}

class RequestManifest : public ::testing::Test {
protected:
    void SetUp() override { server_.put("mc/game/version_manifest_v2.json", manifest_text_); }

    expected<std::unique_ptr<MojangManifest>, base::Error> request() { return request_manifest(progress_); }

    std::size_t manifest_requests() const {
        std::size_t n = 0;
        for (const std::string& line : server_.log_lines())
            if (line.find("version_manifest_v2.json") != std::string::npos) ++n;
        return n;
    }

    std::string manifest_text_ = manifest_with(entry(",\"url\":\"u\""));
    // Must be declared before meta_, which takes its URL, just as dir_ must come before cache_.
    test::TestServer server_;
    platform::test::ScratchDir dir_;
    platform::test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    platform::test::ScopedEnv meta_{"QLS_META_URL", server_.url()};
    download::NullProgress progress_;
};

TEST_F(RequestManifest, CachedCopyServesAfterNotModifiedAndWithoutANetwork) {
    auto first = request();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->versions.at(0).id, "1.0");

    auto second = request();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->versions.at(0).id, "1.0");
    const auto lines = server_.log_lines();
    // Both calls reached the server, so the cached copy is checked again and not simply reused.
    // The 304 answer carries no document, which means the second result came from the cache.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(test::TestServer::field(lines[1], "status"), "304");

    // The connection is dropped without an answer: the cached copy is the answer.
    server_.faults(R"({"path": "/mc/game/version_manifest_v2.json", "close": true})");
    auto offline = request();
    ASSERT_TRUE(offline);
    EXPECT_EQ((*offline)->latest.release, "1.0");
}

TEST_F(RequestManifest, FailuresAreBaseErrors) {
    // The fault applies once, so the later request in this test gets the served file again.
    server_.faults(R"({"path": "/mc/game/version_manifest_v2.json", "status": 404, "times": 1})");
    auto missing = request();
    ASSERT_FALSE(missing);
    const auto* download = missing.error().get_if<base::Download>();
    ASSERT_TRUE(download);
    // Guards the lookup of entry 0 below; the manifest is the one entry of its batch.
    ASSERT_EQ(download->batch.errors, std::vector<std::size_t>{0});
    const auto& failed = std::get<download::EntryError>(download->batch.entries.at(0));
    ASSERT_TRUE(failed.kind.get_if<download::EntryErrorKind::InvalidStatus>());
    EXPECT_EQ(failed.kind.get_if<download::EntryErrorKind::InvalidStatus>()->status, 404);

    // This document downloads without trouble but lacks a url, so the failure arises in reading
    // and is a base::Internal, not a base::Download.
    server_.put("mc/game/version_manifest_v2.json", manifest_with(entry("")));
    auto broken = request();
    ASSERT_FALSE(broken);
    const auto* internal = broken.error().get_if<base::Internal>();
    ASSERT_TRUE(internal);
    // The origin names the copy in the cache directory, since that file is what gets parsed after
    // the download.
    EXPECT_NE(internal->origin.find((dir_ / "cache" / "quillstone-cache").string()), std::string::npos)
        << internal->origin;
    EXPECT_NE(internal->error.text().find("missing field `url`"), std::string::npos) << internal->error.text();
}

}  // namespace
}  // namespace qls::moj

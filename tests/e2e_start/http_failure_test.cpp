// Servers that stall, never end or do not speak HTTP: the real program against the local test
// world ends every such run with a report, or starts from its cached documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

const std::string kStall = "QLS_HTTP_STALL_TIMEOUT=2";
const std::string kManifest = R"("pattern": "*/version_manifest_v2.json")";

class HttpFailure : public WorldRun {
protected:
    static void SetUpTestSuite() { world_ = new test::TestWorld({.log_requests = true}); }
    void SetUp() override { world_->reset(); }
    void TearDown() override { world_->reset(); }
    std::string release() const { return world_->value("QLS_WORLD_RELEASE"); }
    // Installs the release once, so that its manifest has a cached copy.
    void install_once() {
        Result first = start({"start", release()});
        ASSERT_EQ(first.code, 0) << first.out << first.err;
    }
    int parts_left() const {
        int n = 0;
        if (!fs::exists(main_)) return 0;
        for (const auto& f : fs::recursive_directory_iterator(main_))
            if (f.path().extension() == ".part") ++n;
        return n;
    }
};

TEST_F(HttpFailure, ABodyThatStallsOnceIsRequestedAgain) {
    world_->faults(R"({"pattern": "/libraries/*", "cut_after": 16, "stall": true, "times": 1})");
    Result r = start({"start", release()}, {kStall});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto raw = records(r.out, "log_raw");
    EXPECT_NE(std::find(raw.begin(), raw.end(), "checks: ok"), raw.end()) << r.out;
}

TEST_F(HttpFailure, AServerThatStaysSilentEndsTheRunWithATimeOut) {
    // Before any answer, and inside the body on every attempt.
    for (const char* rule : {R"({"pattern": "/libraries/*", "stall": true, "stall_at": "head"})",
                             R"({"pattern": "/libraries/*", "cut_after": 16, "stall": true})"}) {
        SCOPED_TRACE(rule);
        world_->reset();
        world_->faults(rule);
        Result r = start({"start", release()}, {kStall});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        const auto failed = records(r.out, "error_download_entry");
        ASSERT_FALSE(failed.empty()) << r.out;
        EXPECT_TRUE(has(r.out, "error_io\ttimed_out")) << r.out;
        EXPECT_TRUE(records(r.out, "launching").empty());
        EXPECT_EQ(parts_left(), 0);
    }
}

TEST_F(HttpFailure, AManifestThatCannotBeFetchedServesFromItsCachedCopy) {
    install_once();
    // A stall before the head, and answers that are not HTTP at all.
    for (const std::string& action : {std::string(R"("stall": true, "stall_at": "head")"),
                                      std::string(R"("raw": "SSH-2.0-OpenSSH_9.2\r\n")"),
                                      std::string(R"("raw": "\u0015\u0003\u0001\u0000\u0002\u0002\n")")}) {
        SCOPED_TRACE(action);
        world_->reset();
        world_->faults("{" + kManifest + ", " + action + "}");
        Result r = start({"start", release()}, {kStall});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(records(r.out, "launching").size(), 1u) << r.out;
    }
}

TEST_F(HttpFailure, AServerThatStallsIsWaitedForOncePerRun) {
    install_once();
    world_->reset();
    world_->clear_log();
    world_->faults("{" + kManifest + R"(, "stall": true, "stall_at": "head"})");
    // The latest release is resolved from the manifest, then the installer checks the version
    // against it: the cached copy serves both after one wait.
    Result r = start({"start", "--dry"}, {kStall});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(records(r.out, "load_hierarchy"), std::vector<std::string>{release()}) << r.out;
    world_->reset();  // ends the stall, so that its request is logged
    int manifests = 0;
    for (const std::string& line : world_->log_lines())
        if (test::TestServer::field(line, "path").ends_with("/version_manifest_v2.json")) ++manifests;
    EXPECT_EQ(manifests, 1);
}

TEST_F(HttpFailure, ASilentServerBehindEveryCachedDocumentIsWaitedForOnce) {
    // The manifest and the runtime index come from one server, and for a Forge start the
    // repository's metadata too: after the first stall the others serve from their cached
    // copies at once.
    const std::vector<std::vector<std::string>> starts = {
        {"start", "--dry", "--jvm-policy", "mojang", release()},
        {"start", "--dry", "--jvm-policy", "mojang", "forge:27.1"},
    };
    for (const auto& command : starts) {
        SCOPED_TRACE(command.back());
        world_->reset();
        Result warm = start(command);
        ASSERT_EQ(warm.code, 0) << warm.out << warm.err;
        world_->clear_log();
        world_->faults(R"({"pattern": "*", "stall": true, "stall_at": "head"})");
        Result r = start(command, {kStall});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(records(r.out, "jvm_args").size(), 1u) << r.out;
        world_->reset();  // ends the stall, so that its request is logged
        EXPECT_EQ(world_->log_lines().size(), 1u);
    }
}

TEST_F(HttpFailure, ABadTimeOutIsAnArgumentError) {
    for (const char* variable : {"QLS_HTTP_STALL_TIMEOUT", "QLS_HTTP_CONNECT_TIMEOUT"}) {
        Result r = start({"start", release()}, {std::string(variable) + "=abc"});
        EXPECT_EQ(r.code, 2) << variable;
        EXPECT_TRUE(has(r.err, "error: invalid value 'abc' for the environment variable " + std::string(variable)))
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(main_ / "versions"));
    }
}

TEST_F(HttpFailure, AnEndlessLoaderListIsCutShort) {
    std::string meta = world_->value("QLS_FABRIC_META_URL");
    meta = meta.substr(meta.find('/', meta.find("://") + 3));
    world_->faults(R"({"pattern": ")" + meta + R"(/*", "endless": true})");
    Result r = start({"search", "-k", "fabric"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(records(r.out, "error_http").size(), 1u) << r.out;
    EXPECT_LT(r.peak_rss_kb, 100 * 1024);
    Result human = start({"search", "-k", "fabric"}, {}, false);
    EXPECT_EQ(human.code, 1);
    EXPECT_TRUE(has(human.out, "larger than the 32 MiB a reply may have")) << human.out;
}

}  // namespace
}  // namespace qls::e2e

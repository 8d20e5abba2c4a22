/*
 * Gives a test a server to download from, a place to put the result and ways to look at what was
 * left behind. DownloadTest creates its server when a suite starts and resets its state and log
 * before each test, so the requests counted by gets() belong to that test. Recorder keeps the
 * progress reports in the order they arrive, without a lock.
 */
#pragma once
// Shared pieces of the download tests: one test server for the suite, a scratch folder
// per test, a recording progress handler and small file helpers.
#include "core/sha1.hpp"
#include "download/entry.hpp"
#include "download/handler.hpp"
#include "platform/scratch.hpp"
#include "support/test_server.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qls::download::test {

using qls::test::TestServer;
using Report = std::array<std::uint32_t, 4>;

class Recorder final : public Handler {
public:
    void on_progress(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) override {
        reports.push_back({a, b, c, d});
    }
    std::vector<Report> reports;
};

// Sha1 must offer room for the 20 bytes that EVP_sha1 produces.
inline Sha1 sha1_of(std::string_view data) {
    Sha1 out{};
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha1(), nullptr);
    return out;
}

// The file's bytes, or nothing when it does not exist.
inline std::optional<std::string> slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces earlier contents and creates missing parent folders. The temporary stream closes at the
// end of its statement, so the next step sees the bytes.
inline void spit(const std::filesystem::path& p, std::string_view data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// Reads from the start whatever the descriptor's offset is, and leaves that offset alone: pread
// takes its position from the bytes collected so far. A file of 5000 bytes is read at 0, at 4096
// and at 5000, where 0 ends the loop.
inline std::string read_fd(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

class DownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        server_->reset();
        server_->control("/_ctl/log/clear");
    }

    // Log lines of the GET requests for `path`.
    std::vector<std::string> gets(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& line : server_->log_lines()) {
            if (TestServer::field(line, "method") == "GET" && TestServer::field(line, "path") == path) out.push_back(line);
        }
        return out;
    }

    // Shared by the suites derived from this class, which run one after another; null between
    // them.
    static TestServer* server_;
    platform::test::ScratchDir dir_;
};

inline TestServer* DownloadTest::server_ = nullptr;

}  // namespace qls::download::test

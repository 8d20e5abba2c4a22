#pragma once
// The test world's version manifest served by a test server, with the program's cache folder
// and metadata address pointed at scratch folders for the length of a test suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/cli_fixture.hpp"
#include "platform/scratch.hpp"
#include "search/search.hpp"
#include "support/test_server.hpp"

namespace qls::search::testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// 2027-03-10T10:00:00Z, nine days after the world's latest snapshot.
inline const SystemTime kNow = SystemTime(std::chrono::seconds(1804672800));

struct World {
    test::TestServer server;
    platform::test::ScratchDir dir;
    platform::test::ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
    platform::test::ScopedEnv meta{"QLS_META_URL", server.url()};

    World() {
        const std::string cmd = "python3 " + std::string(QLS_SOURCE_DIR) + "/tests/world/generate.py " +
                                (dir / "world").string() + " --base-url " + server.url() + " --cache " +
                                std::string(QLS_BINARY_DIR) + "/world-cache >/dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
        serve(slurp(dir / "world/www/mc/game/version_manifest_v2.json"));
    }
    void serve(const std::string& manifest) const { server.put("mc/game/version_manifest_v2.json", manifest); }
};

// Runs the command into memory and returns its exit code.
inline int run(cmd::testing::CliCapture& c, const parse::SearchArgs& args, SystemTime now = kNow) {
    return search::main(c.cli, args, now);
}

// The arguments of one search, with what a test leaves out at its defaults.
inline parse::SearchArgs search_args(parse::SearchKind kind, std::vector<std::string> filter = {},
                                     std::vector<parse::SearchChannel> channel = {},
                                     std::uint64_t limit = UINT64_MAX, std::vector<std::string> game_version = {}) {
    parse::SearchArgs a;
    a.kind = kind;
    a.filter = std::move(filter);
    a.channel = std::move(channel);
    a.limit = limit;
    a.game_version = std::move(game_version);
    return a;
}

// Runs the command in `mode`, expects exit code `code` and returns what it printed.
inline std::string run_in(output::Mode mode, const parse::SearchArgs& a, int code = 0) {
    cmd::testing::CliCapture c(mode);
    EXPECT_EQ(run(c, a), code) << c.bytes();
    return c.bytes();
}

}  // namespace qls::search::testing

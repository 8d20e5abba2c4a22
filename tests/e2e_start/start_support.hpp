#pragma once
// The real program against the local test world: one world per suite, a main directory and a
// cache of each test's own, and the records of the program's machine output.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_startup/launcher.hpp"
#include "platform/scratch.hpp"
#include "support/world.hpp"

namespace qls::e2e {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The records of one machine code, each without the code.
inline std::vector<std::string> records(const std::string& out, const std::string& code) {
    std::vector<std::string> found;
    for (const std::string& l : lines_of(out)) {
        if (l == code) found.emplace_back();
        if (l.starts_with(code + "\t")) found.push_back(l.substr(code.size() + 1));
    }
    return found;
}

// A process by its pid and start time (pids are reused quickly on a busy machine).
struct ProcessId {
    pid_t pid = -1;
    std::string start;  // the start time field of /proc/PID/stat; empty when gone
    std::string state;  // its state letter
};

inline ProcessId process(pid_t pid) {
    ProcessId p{pid, {}, {}};
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return p;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() < 20) return p;
    p.state = f[0];
    p.start = f[19];  // field 22 counted from the pid
    return p;
}

// Whether process `pid` holds a descriptor that links to `target` (e.g. "pipe:[1234]").
inline bool holds(pid_t pid, const std::string& target) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(fd.path(), link_ec) == target) return true;
    }
    return false;
}

// Gone, reaped, and not just a zombie nobody waits for.
inline bool process_gone(const ProcessId& before) {
    const ProcessId now = process(before.pid);
    return now.start.empty() || now.start != before.start;
}

class WorldRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = new test::TestWorld(); }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    // The world's endpoints, a cache and a temporary folder of this test's own (the loaders'
    // installers keep their working folders there), UTC times and the game's knobs.
    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        fs::create_directories(tmp_);
        std::vector<std::string> e{"XDG_CACHE_HOME=" + (scratch_ / "cache").string(), "TMPDIR=" + tmp_.string(),
                                   "TZ=UTC"};
        for (const auto& [key, value] : world_->exports())
            if (key.ends_with("_URL") && !key.starts_with("QLS_WORLD_")) e.push_back(key + "=" + value);
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    std::vector<std::string> args(std::vector<std::string> rest, bool machine = true) const {
        std::vector<std::string> a;
        if (machine) a = {"--output", "machine"};
        a.insert(a.end(), {"--main-dir", main_.string()});
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    }
    Result start(std::vector<std::string> rest, std::vector<std::string> more_env = {}, bool machine = true) {
        fs::create_directories(runs_);
        return run(args(std::move(rest), machine), env(std::move(more_env)), runs_);
    }

    std::unique_ptr<Launch> launch(std::vector<std::string> rest, std::vector<std::string> more_env = {},
                                   bool machine = true) {
        fs::create_directories(runs_);
        return std::make_unique<Launch>(args(std::move(rest), machine), env(std::move(more_env)), runs_);
    }
    // Waits until `done` holds, or the limit meant only for a hung program passed.
    static bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Waits until the program's output holds `piece` (or it ended).
    static bool wait_for(const Launch& l, const std::string& piece) {
        return wait_until([&] { return has(l.out(), piece) || !l.running(); }) && has(l.out(), piece);
    }

    static inline test::TestWorld* world_ = nullptr;
    platform::test::ScratchDir scratch_;
    fs::path main_ = scratch_ / "main";
    fs::path runs_ = scratch_ / "runs";
    fs::path tmp_ = scratch_ / "tmp";
};

}  // namespace qls::e2e

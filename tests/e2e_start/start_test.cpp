// `start` from outside: the real program against the local test world installs a version
// into an empty main directory, runs its game and relays the game's output; Ctrl-C ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Start : public WorldRun {
protected:
    // SIGINT (or `sig`), then the time until the program exited with its code (-1: still running
    // after kPromptly, then killed). The bound is generous: the run is to end on the interrupt, long
    // before what would end it otherwise (a game that sleeps for ever or 600 s, a download
    // stalled until the 60 s stall time-out), not within any exact budget.
    static std::pair<Result, Clock::duration> interrupt(Launch& l, int sig = SIGINT) {
        const auto sent = Clock::now();
        l.signal(sig);
        Result r = l.wait(kPromptly);
        return {r, Clock::now() - sent};
    }
    static constexpr auto kPromptly = 45s;
    static pid_t launched_pid(const std::string& out) {
        auto pids = records(out, "launched");
        return pids.size() == 1 ? static_cast<pid_t>(std::stol(pids[0])) : -1;
    }
};

TEST_F(Start, InstallsLaunchesAndRelaysTheGameInMachineMode) {
    // No VERSION: the latest release of the world's manifest.
    Result r = start({"start"}, {"QLS_GAME_EXIT=3"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    EXPECT_EQ(out.front().substr(0, 8), "download");  // the manifest, before any installer event
    EXPECT_EQ(records(r.out, "load_hierarchy"), std::vector<std::string>{world_->value("QLS_WORLD_RELEASE")});
    EXPECT_EQ(records(r.out, "download_resources").size(), 1u);
    EXPECT_EQ(records(r.out, "jvm_args").size(), 1u);
    EXPECT_EQ(records(r.out, "launching").size(), 1u);
    EXPECT_GT(launched_pid(r.out), 0);
    EXPECT_EQ(out.back(), "terminated\t3");

    const auto raw = records(r.out, "log_raw");
    for (const char* line : {"checks: ok", "[main/WARN]: test world warning line", "non-utf8: caf\xEF\xBF\xBD"})
        EXPECT_NE(std::find(raw.begin(), raw.end(), line), raw.end()) << line;
    const auto xml = records(r.out, "log_xml");
    for (const char* event :
         {"info\t2023-11-14T22:13:20+00:00\tquillstone.world.Game\tRender thread\tTest world game started",
          "warn\t2023-11-14T22:13:20.200+00:00\tquillstone.world.Split\tWorker-1\tevent split over lines",
          "info\t2023-11-14T22:13:20.300+00:00\tquillstone.world.Game\tmain\tfirst line of message\\nsecond line "
          "of message"})
        EXPECT_NE(std::find(xml.begin(), xml.end(), event), xml.end()) << event;
    ASSERT_FALSE(xml.empty());
    EXPECT_TRUE(xml.back().ends_with("\t\t_stdout_\tgame: exit 3")) << xml.back();
    EXPECT_EQ(r.err, "");

    // A second start finds everything installed and downloads nothing.
    Result again = start({"start", world_->value("QLS_WORLD_RELEASE")});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(records(again.out, "download_resources").empty());
    EXPECT_EQ(lines_of(again.out).back(), "terminated\t0");
}

TEST_F(Start, InstallsLaunchesAndRelaysTheGameInHumanMode) {
    Result r = start({"-v", "start", world_->value("QLS_WORLD_RELEASE")}, {}, false);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const pid_t pid = launched_pid(r.out);  // no records in human mode
    EXPECT_EQ(pid, -1);
    for (const char* part : {"\r[ INFO ] Arguments:\n", "\r[  ..  ] Launching...\r[  OK  ] Launched\n\r[ INFO ] Process: ",
                             "\r[main/WARN]: test world warning line\n", "\rnon-utf8: caf\xEF\xBF\xBD\n",
                             "\r[22:13:20] [Worker-1] [WARN] event split over lines\n",
                             "\r[22:13:20] [main] [ERROR] event with a throwable\n\r    java.lang.IllegalStateException",
                             "[_stdout_] [INFO] game: exit 0\n"})
        EXPECT_TRUE(has(r.out, part)) << part;
    EXPECT_TRUE(r.out.ends_with("\r[ INFO ] Terminated: 0\n")) << r.out.substr(r.out.size() - 200);
}

TEST_F(Start, DryStopsAtTheCommandInBothModes) {
    Result machine = start({"start", "--dry", world_->value("QLS_WORLD_RELEASE")});
    ASSERT_EQ(machine.code, 0) << machine.out;
    EXPECT_TRUE(lines_of(machine.out).back().starts_with("jvm_args\t")) << machine.out;
    EXPECT_TRUE(records(machine.out, "launching").empty());
    EXPECT_TRUE(fs::exists(main_ / "versions" / world_->value("QLS_WORLD_RELEASE")));

    Result human = start({"-v", "start", "--dry", world_->value("QLS_WORLD_RELEASE")}, {}, false);
    ASSERT_EQ(human.code, 0) << human.out;
    const std::size_t at = human.out.find("\r[ INFO ] Arguments:\n");
    ASSERT_NE(at, std::string::npos) << human.out;
    for (const std::string& l : lines_of(human.out.substr(at + 21)))
        EXPECT_TRUE(l.starts_with("\r         ")) << l;  // only the arguments after it
    EXPECT_FALSE(has(human.out, "Launching"));

    // The latest snapshot alias resolves through the manifest too.
    Result snapshot = start({"start", "--dry", "snapshot"});
    ASSERT_EQ(snapshot.code, 0) << snapshot.out;
    EXPECT_EQ(records(snapshot.out, "load_hierarchy"), std::vector<std::string>{world_->value("QLS_WORLD_SNAPSHOT")});
}

TEST_F(Start, ManyLinesAndBrokenXmlLoseNothing) {
    Result r = start({"start", world_->value("QLS_WORLD_RELEASE")}, {"QLS_GAME_LINES=1000", "QLS_GAME_XML=broken"});
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> numbered;
    for (const std::string& rec : records(r.out, "log_xml"))
        if (const auto at = rec.find("\t_stdout_\tqls line "); at != std::string::npos)
            numbered.push_back(rec.substr(at + 10));
    ASSERT_EQ(numbered.size(), 1000u);
    for (std::size_t i = 0; i < numbered.size(); ++i)
        ASSERT_EQ(numbered[i], "qls line " + std::to_string(i + 1) + "/1000");
    // The broken event shows up as text, and what follows it still arrives.
    EXPECT_TRUE(has(r.out, "<<not xml>>")) << r.out;
    EXPECT_TRUE(has(r.out, "after the syntax error"));
    EXPECT_TRUE(has(r.out, "\tevent with a throwable\tjava.lang.IllegalStateException"));
    EXPECT_EQ(lines_of(r.out).back(), "terminated\t0");
}

TEST_F(Start, AGameLineWithoutALineFeedIsRelayedInPiecesWithFlatMemory) {
    // A "Java" that answers the probe like the real one, then prints 100 MiB on one line.
    constexpr std::size_t kLine = std::size_t{100} << 20, kPiece = std::size_t{1} << 20;
    const fs::path java = scratch_ / "java";
    std::ofstream(java) << "#!/bin/sh\n"
                           "for a in \"$@\"; do [ \"$a\" = -version ] && exec java -version; done\n"
                           "head -c " << kLine << " /dev/zero | tr '\\0' x\n";
    fs::permissions(java, fs::perms::owner_all);
    Result r = start({"start", "--jvm", java.string(), world_->value("QLS_WORLD_RELEASE")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_LT(r.peak_rss_kb, 100 * 1024);
    // Every byte arrives, in order, in pieces of at most 1 MiB.
    const std::string code = "\nlog_raw\t";
    std::size_t relayed = 0, pieces = 0;
    for (std::size_t at = r.out.find(code); at != std::string::npos; at = r.out.find(code, at)) {
        at += code.size();
        const std::size_t end = r.out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::size_t len = end - at;
        EXPECT_LE(len, kPiece);
        EXPECT_EQ(r.out.find_first_not_of('x', at), end);
        relayed += len;
        ++pieces;
    }
    EXPECT_EQ(relayed, kLine);
    EXPECT_GE(pieces, kLine / kPiece);
    EXPECT_TRUE(r.out.ends_with("\nterminated\t0\n")) << r.out.substr(r.out.size() - std::min<std::size_t>(200, r.out.size()));
}

// Ctrl-C, and every other console signal: the terminal closed, Ctrl-\, log-off.
TEST_F(Start, CtrlCKillsTheRunningGame) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        auto l = launch({"start", world_->value("QLS_WORLD_RELEASE")}, {"QLS_GAME_SLEEP=forever"});
        ASSERT_TRUE(wait_for(*l, "game: sleeping forever")) << l->out();
        const pid_t game = launched_pid(l->out());
        ASSERT_GT(game, 0);
        const ProcessId before = process(game);
        ASSERT_FALSE(before.start.empty());
        auto [r, took] = interrupt(*l, sig);
        EXPECT_EQ(r.code, 0);
        EXPECT_LT(took, kPromptly);
        EXPECT_FALSE(has(r.out, "terminated"));
        EXPECT_TRUE(process_gone(before)) << "state " << process(game).state;
        if (!process_gone(before)) ::kill(game, SIGKILL);
    }
}

TEST_F(Start, CtrlCKillsAGameThatClosedItsOutput) {
    // A "Java" that answers the probe like the real one, then, once told, closes its output and waits.
    const fs::path java = scratch_ / "java";
    const fs::path close_now = scratch_ / "close-now";
    std::ofstream(java) << "#!/bin/sh\n"
                           "for a in \"$@\"; do [ \"$a\" = -version ] && exec java -version; done\n"
                           "echo closing\nwhile [ ! -e '" << close_now.string() << "' ]; do sleep 0.01; done\n"
                           "exec 1>&-\nexec sleep 600\n";
    fs::permissions(java, fs::perms::owner_all);
    auto l = launch({"start", "--jvm", java.string(), world_->value("QLS_WORLD_RELEASE")});
    ASSERT_TRUE(wait_for(*l, "log_raw\tclosing\n")) << l->out();
    const pid_t game = launched_pid(l->out());
    ASSERT_GT(game, 0);
    // The launcher's end of the game's output: once it lets go of it, it has seen the end and waits.
    std::error_code ec;
    const std::string output_pipe = fs::read_symlink("/proc/" + std::to_string(game) + "/fd/1", ec).string();
    ASSERT_TRUE(output_pipe.starts_with("pipe:")) << output_pipe;
    ASSERT_TRUE(holds(l->pid(), output_pipe));
    std::ofstream(close_now).close();
    ASSERT_TRUE(wait_until([&] { return !holds(l->pid(), output_pipe); }));
    ASSERT_TRUE(l->running());
    const ProcessId before = process(game);
    ASSERT_FALSE(before.start.empty());
    auto [r, took] = interrupt(*l);
    EXPECT_EQ(r.code, 0);
    EXPECT_LT(took, kPromptly);
    EXPECT_TRUE(process_gone(before)) << "state " << process(game).state;
}

TEST_F(Start, CtrlCDuringTheInstallLeavesNothingALaterRunTrusts) {
    // Every library download sends a part of its body, then stalls.
    world_->faults(R"({"pattern": "/libraries/*", "cut_after": 16, "stall": true})");
    auto l = launch({"start", world_->value("QLS_WORLD_RELEASE")});
    ASSERT_TRUE(wait_for(*l, "download_resources\n")) << l->out();
    const auto some_library_begun = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator f(main_ / "libraries", ec), end; !ec && f != end; f.increment(ec))
            if (f->is_regular_file(ec)) return true;
        return false;
    };
    ASSERT_TRUE(wait_until(some_library_begun)) << l->out();
    auto [r, took] = interrupt(*l);
    world_->reset();
    EXPECT_EQ(r.code, 0);
    EXPECT_LT(took, kPromptly);
    EXPECT_TRUE(records(r.out, "launching").empty());
    // What was cut off lies only under names no check ever looks at.
    int partial = 0;
    for (const auto& f : fs::recursive_directory_iterator(main_ / "libraries"))
        if (f.is_regular_file()) {
            EXPECT_EQ(f.path().extension(), ".part") << f.path();
            ++partial;
        }
    EXPECT_GT(partial, 0);

    Result again = start({"start", world_->value("QLS_WORLD_RELEASE")});
    ASSERT_EQ(again.code, 0) << again.out;
    const auto raw = records(again.out, "log_raw");
    EXPECT_NE(std::find(raw.begin(), raw.end(), "checks: ok"), raw.end()) << again.out;
    EXPECT_EQ(lines_of(again.out).back(), "terminated\t0");
}

// The progress line of a download is open when an interrupt comes: it is ended first, so
// whatever the shell prints next starts on a line of its own.
TEST_F(Start, AnInterruptDuringADownloadEndsTheProgressLine) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        world_->faults(R"({"pattern": "/libraries/*", "cut_after": 16, "stall": true})");
        auto l = launch({"start", world_->value("QLS_WORLD_RELEASE")}, {}, false);
        ASSERT_TRUE(wait_until([&] { return has(l->out(), "Downloading -- ") || !l->running(); })) << l->out();
        ASSERT_TRUE(l->running()) << l->out();
        l->signal(sig);
        Result r = l->wait(std::chrono::seconds(30));
        world_->reset();
        EXPECT_EQ(r.code, 0);
        const std::size_t last = r.out.rfind('\r');
        ASSERT_NE(last, std::string::npos) << r.out;
        EXPECT_TRUE(r.out.substr(last).starts_with("\r[  ..  ] Downloading -- ")) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
        fs::remove_all(main_);
    }
}

// Without a per-user cache folder, the cache lives in the shared temporary directory; a
// link planted there is refused before anything is fetched, and the report names that
// folder, not a download.
TEST_F(Start, ARefusedCacheFolderIsReportedAsThatFoldersError) {
    const fs::path tmp = scratch_ / "tmp";
    const fs::path folder = tmp / ("quillstone-cache-" + std::to_string(::geteuid()));
    fs::create_directories(scratch_ / "elsewhere");
    fs::create_directories(tmp);
    fs::create_directory_symlink(scratch_ / "elsewhere", folder);
    std::vector<std::string> without_cache;
    for (std::string& v : env())
        if (!v.starts_with("XDG_CACHE_HOME=")) without_cache.push_back(std::move(v));
    without_cache.insert(without_cache.end(), {"XDG_CACHE_HOME=", "HOME=", "TMPDIR=" + tmp.string()});
    const std::vector<std::string> commands[] = {
        {"start", "--dry", world_->value("QLS_WORLD_RELEASE")},
        {"search"},
        {"search", "-k", "forge"},
        {"search", "-k", "neoforge"},
    };
    fs::create_directories(runs_);
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        Result r = run(args(command), without_cache, runs_);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(records(r.out, "error_base"), std::vector<std::string>{folder.string()}) << r.out;
        EXPECT_TRUE(records(r.out, "error_download").empty()) << r.out;
    }
    EXPECT_TRUE(fs::is_empty(scratch_ / "elsewhere"));
}

}  // namespace
}  // namespace qls::e2e

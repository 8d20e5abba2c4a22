#include "start/launch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "output/capture.hpp"
#include "records.hpp"
#include "start/running_game.hpp"

namespace qls::start {
namespace {

using output::Mode;
using output::testing::Capture;
using testing::split_records;
using Clock = std::chrono::steady_clock;

// A "game" that is a shell script: sh -c SCRIPT game ARGS..., so the command keeps the
// shape java JVM_ARGS MAIN_CLASS GAME_ARGS.
base::Game shell_game(std::string script, std::vector<std::string> game_args = {}) {
    base::Game g;
    g.jvm_file = "/bin/sh";
    g.jvm_args = {"-c", std::move(script)};
    g.main_class = "game";
    g.game_args = std::move(game_args);
    g.mc_dir = QLS_BINARY_DIR;
    return g;
}

struct GameRun {
    int code = -1;
    std::vector<std::string> records;
    std::vector<std::string> reported;
    double seconds = 0;
};

GameRun run(base::Game game, LaunchSettings settings = {}, Mode mode = Mode::Machine) {
    const testing::UtcTime utc;
    Capture cap(mode, 1);
    GameRun r;
    settings.report_error = [&r](output::Output& out, const AnyError& e) {
        r.reported.push_back(e.display());
        out.log("error_io").arg(e.display()).finish();
    };
    const auto start = Clock::now();
    r.code = run_game(cap.out, std::move(game), settings);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.records = split_records(cap.sink.bytes);
    return r;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(Launch, RelaysEveryLineOfABurstBeforeExitThenTheStatus) {
    // 1000 lines of ~100 bytes: more than a pipe holds, written just before the exit.
    const GameRun r = run(shell_game(
        "i=0; while [ $i -lt 1000 ]; do printf 'line %04d %s\\n' $i \"$1\"; i=$((i+1)); done; exit 3",
        {std::string(88, 'p')}));
    EXPECT_EQ(r.code, 0) << "the game's own status never fails the command";
    ASSERT_EQ(r.records.size(), 1000u + 4u);
    EXPECT_EQ(r.records[0].rfind("jvm_args\t-c\t", 0), 0u);
    EXPECT_EQ(r.records[1], "launching");
    EXPECT_EQ(r.records[2].rfind("launched\t", 0), 0u);
    for (int i = 0; i < 1000; ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "log_raw\tline %04d ", i);
        ASSERT_EQ(r.records[3 + i].rfind(want, 0), 0u) << r.records[3 + i];
    }
    EXPECT_EQ(r.records.back(), "terminated\t3");
}

TEST(Launch, CommandOrderWorkingDirectoryAndSignalStatus) {
    base::Game g = shell_game("echo \"$0|$*|$(pwd)\"; kill -9 $$", {"--username", "Steve"});
    LaunchSettings s;
    s.extra_jvm_args = {"-Xmx1G"};
    g.jvm_args = {"-e", "-c", g.jvm_args.back()};
    // The extra JVM argument follows the script and so becomes $0: the order JVM args,
    // extra args, main class, game args shows in the echo.
    const GameRun r = run(g, s);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.records.size(), 5u);
    EXPECT_EQ(r.records[0], "jvm_args\t-e\t-c\t" + g.jvm_args.back() + "\t-Xmx1G\tgame\t--username\tSteve");
    EXPECT_EQ(r.records[3], std::string("log_raw\t-Xmx1G|game --username Steve|") + QLS_BINARY_DIR);
    EXPECT_EQ(r.records[4], "terminated\t137");
}

TEST(Launch, AGrandchildHoldingThePipeDelaysTheEndByAtMostASecond) {
    const GameRun r = run(shell_game("sleep 120 & echo $!; echo after"));
    // The grandchild's pid is the game's first line; it is ended before anything is checked.
    for (const std::string& record : r.records) {
        if (!record.starts_with("log_raw\t")) continue;
        pid_t grandchild = 0;
        const std::string_view pid = std::string_view(record).substr(8);
        if (std::from_chars(pid.data(), pid.data() + pid.size(), grandchild).ec == std::errc() && grandchild > 0)
            ::kill(grandchild, SIGKILL);
        break;
    }
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.records.size(), 6u);
    EXPECT_EQ(r.records[4], "log_raw\tafter");
    EXPECT_EQ(r.records[5], "terminated\t0");
    // The drain's second, not the grandchild's two minutes; a busy machine may add to the second.
    EXPECT_GE(r.seconds, 0.9);
    EXPECT_LT(r.seconds, 60.0);
}

TEST(Launch, OutputWrittenRightAfterTheExitIsStillRead) {
    // The grandchild writes after the game has gone: within the drain time it is kept.
    const GameRun r = run(shell_game("(sleep 0.3; echo late crash report) & exit 0"));
    ASSERT_EQ(r.records.size(), 5u);
    EXPECT_EQ(r.records[3], "log_raw\tlate crash report");
    EXPECT_EQ(r.records[4], "terminated\t0");
}

TEST(Launch, DryRunPrintsOnlyTheCommandAndHidesTokensFromHumans) {
    base::Game g = shell_game("exit 0", {"--accessToken", "SECRET", "--session", "token:SECRET:0123"});
    g.jvm_args.push_back("-Dx=${auth_access_token}");
    LaunchSettings s;
    s.dry = true;
    s.hidden = identity_secrets("SECRET", "0123");
    const GameRun machine = run(g, s, Mode::Machine);
    EXPECT_EQ(machine.code, 0);
    ASSERT_EQ(machine.records.size(), 1u) << "nothing after jvm_args on a dry run";
    EXPECT_EQ(machine.records[0],
              "jvm_args\t-c\texit 0\t-Dx=${auth_access_token}\tgame\t--accessToken\tSECRET\t--session\ttoken:SECRET:0123");

    const testing::UtcTime utc;
    Capture human(Mode::Human, 1);
    EXPECT_EQ(run_game(human.out, g, s), 0);
    EXPECT_EQ(human.sink.bytes.find("SECRET"), std::string::npos) << human.sink.bytes;
    EXPECT_NE(human.sink.bytes.find("         --accessToken\n\r         ********\n"), std::string::npos);
    EXPECT_NE(human.sink.bytes.find("\r         ********\n"), std::string::npos);
    EXPECT_NE(human.sink.bytes.find("[ INFO ] Arguments:\n"), std::string::npos);

    // An offline player has no token: nothing is hidden.
    EXPECT_TRUE(identity_secrets("", "0123").empty());
}

TEST(Launch, SpawnFailureIsReportedAfterLaunching) {
    base::Game g = shell_game("exit 0");
    g.jvm_file = "/nonexistent/java";
    const GameRun r = run(g);
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.records.size(), 4u);
    EXPECT_EQ(r.records[1], "launching");
    EXPECT_EQ(r.records[2], "error_run_command");
    ASSERT_EQ(r.reported.size(), 1u);
    EXPECT_NE(r.reported[0].find("No such file"), std::string::npos);

    g = shell_game("exit 0");
    g.mc_dir = "/nonexistent/dir";
    EXPECT_EQ(run(g).code, 1);
    // A failed spawn leaves the slot empty for the next launch.
    EXPECT_EQ(run(shell_game("exit 0")).code, 0);
}

// Ctrl-C from another thread while the game runs: with its output open or closed, the
// game dies at once and the launch returns.
TEST(Launch, KillRunningGameEndsTheGamePromptly) {
    EXPECT_FALSE(kill_running_game()) << "no game, nothing to kill";
    for (const char* script : {"echo started; exec sleep 30", "exec 1>&-; exec sleep 30"}) {
        // Tries until the game is there to be killed, or the run ended by itself (the fault).
        std::atomic<bool> killed{false}, ended{false};
        Clock::time_point killed_at;
        std::thread ctrl_c([&] {
            while (!killed && !ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (kill_running_game()) {
                    killed_at = Clock::now();
                    killed = true;
                }
            }
        });
        const GameRun r = run(shell_game(script));
        const auto returned_at = Clock::now();
        ended = true;
        ctrl_c.join();
        ASSERT_TRUE(killed) << script;
        EXPECT_EQ(r.code, 0) << script;
        // Promptly after the kill, far from the game's thirty seconds; no tighter budget.
        EXPECT_LT(returned_at - killed_at, std::chrono::seconds(10)) << script;
        ASSERT_GE(r.records.size(), 3u);
        const pid_t pid = std::stoi(r.records[2].substr(9));
        EXPECT_TRUE(process_gone(pid)) << script;
        EXPECT_NE(r.records.back().rfind("terminated", 0), 0u) << "the Ctrl-C path ends the run";
    }
}

}  // namespace
}  // namespace qls::start

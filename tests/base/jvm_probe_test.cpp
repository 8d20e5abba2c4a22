#include "base/jvm_probe.hpp"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

#include "jvm_fake_java.hpp"

namespace qls::base {
namespace {

using namespace std::chrono_literals;
using test::fake_java;
using test::ScratchDir;
using test::write_script;

SelectedJvm candidate(const std::filesystem::path& file) {
    SelectedJvm c;
    c.file = file;
    return c;
}

// Waits until `file` holds a line (a script's pid) and returns it.
pid_t read_pid(const std::filesystem::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(2ms);
    }
    return -1;
}

TEST(CheckJvm, FillsOnlyProbesThatAnswerOnStandardErrorWithExitZero) {
    ScratchDir s;
    std::vector<SelectedJvm> c = {
        candidate(fake_java(s / "a/java", "17.0.2")),
        candidate(write_script(s / "b/java", "echo 'java version \"21\"' >&2; exit 1")),
        candidate(s / "missing/java"),
        // The version line is read from standard error only.
        candidate(write_script(s / "c/java", "echo 'java version \"17\"'")),
        candidate(fake_java(s / "d/java", "1.8.0_292")),
        candidate(write_script(s / "e/java", "kill -9 $$")),
        candidate(fake_java(s / "f/java", "17-ea")),
        candidate(fake_java(s / "g/java", "21.0.1")),
    };
    check_jvm(c, 17);

    EXPECT_EQ(c[0].version, "17.0.2");
    EXPECT_TRUE(c[0].compatible);
    EXPECT_EQ(c[0].major_distance, 0u);
    for (std::size_t i : {1, 2, 3, 5, 6}) {
        EXPECT_EQ(c[i].version, std::nullopt) << c[i].file;
        EXPECT_FALSE(c[i].compatible) << c[i].file;
    }
    EXPECT_EQ(c[4].version, "1.8.0_292");
    EXPECT_FALSE(c[4].compatible);
    EXPECT_EQ(c[7].version, "21.0.1");
    EXPECT_TRUE(c[7].compatible);
    EXPECT_EQ(c[7].major_distance, 4u);
    EXPECT_FALSE(c[7].links);
}

TEST(CheckJvm, RunsEveryProbeAtOnce) {
    // Each probe answers only once all four have started. Probes run one after another
    // would each give up waiting for the others (after 500 looks, 5 s at least)
    // and answer nothing.
    ScratchDir s;
    const std::filesystem::path started = s / "started";
    std::filesystem::create_directory(started);
    const std::string count = "\"$(ls '" + started.string() + "' | wc -l)\"";
    std::vector<SelectedJvm> c;
    for (const char* dir : {"a", "b", "c", "d"})
        c.push_back(candidate(write_script(
            s / dir / "java", "touch '" + (started / dir).string() + "'\ni=0\n"
                              "while [ " + count + " -lt 4 ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n"
                              "[ " + count + " -ge 4 ] && echo 'java version \"17\"' >&2")));
    check_jvm(c, 17, 60s);  // the probes end by themselves, long before it
    for (const auto& x : c) EXPECT_EQ(x.version, "17");
}

TEST(CheckJvm, ReadsLongOutputWhileTheProbeRuns) {
    // More than a pipe holds before the version line: a probe read only after its end
    // would never end.
    ScratchDir s;
    std::vector<SelectedJvm> c = {candidate(write_script(
        s / "a/java",
        "i=0; while [ $i -lt 3000 ]; do echo 'warning: some line of forty characters..' >&2; "
        "i=$((i+1)); done; echo 'java version \"17.0.9\"' >&2"))};
    check_jvm(c, 17);
    EXPECT_EQ(c[0].version, "17.0.9");
}

TEST(CheckJvm, AbandonsASlowProbeAtTheLimitAndReapsIt) {
    ScratchDir s;
    std::vector<SelectedJvm> c = {
        candidate(write_script(s / "slow/java", "echo $$ > '" + (s / "pid").string() +
                                                    "'\nexec sleep 120")),
        candidate(fake_java(s / "fast/java", "17")),
    };
    auto start = std::chrono::steady_clock::now();
    check_jvm(c, 17);
    auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(c[0].version, std::nullopt);
    EXPECT_EQ(c[1].version, "17");
    EXPECT_GE(took, jvm_probe_time_limit - 50ms);
    // Abandoned at the limit, not waited for: far less than the slow probe's two minutes, with
    // room for a loaded machine.
    EXPECT_LT(took, 60s);

    pid_t pid = read_pid(s / "pid");
    ASSERT_GT(pid, 0);
    // Reaped: no longer our child (no zombie) and no longer running at all.
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(CheckJvm, ShortLimitAndNoCandidates) {
    ScratchDir s;
    std::vector<SelectedJvm> none;
    check_jvm(none, 8);  // returns at once

    std::vector<SelectedJvm> c = {candidate(write_script(s / "a/java", "exec sleep 30"))};
    auto start = std::chrono::steady_clock::now();
    check_jvm(c, 8, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, jvm_probe_time_limit / 2) << "the short limit, not the default";
    EXPECT_EQ(c[0].version, std::nullopt);
}

}  // namespace
}  // namespace qls::base

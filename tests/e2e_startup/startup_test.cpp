// The program's start-up seen from outside: the main directory, the legacy-file warning, the
// manual pages through the output, and Ctrl-C.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_startup/launcher.hpp"
#include "platform/scratch.hpp"

namespace qls::e2e {
namespace {

using platform::test::ScratchDir;

// Runs the built program as a child process and compares its exit code and complete output, byte
// for byte, with literal text. Each scenario gets its own ScratchDir, which holds the directories
// passed to the program as well as its captured stdout and stderr. Most runs go through run(),
// which blocks until the program exits; the interrupt test holds a Launch instead, so it can
// inspect the live process, signal it and then wait with a limit. The child inherits the caller's
// environment minus its QLS_ variables, so a test that depends on HOME has to drop or empty it
// itself.
const std::string kMissingHuman =
    "\r[ ERRO ] There is no default main directory for your platform, please specify it using --main-dir\n"
    "\r         This directory is used to define derived directories for the various commands\n";

TEST(Startup, NoHomeAndNoMainDirEndsWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::string home;  // "HOME" drops it, "HOME=" empties it
        std::string out;
    };
    ScratchDir scratch;
    const std::string man = (scratch / "man").string();
    for (const Case& c : {
             Case{{"start"}, "HOME", kMissingHuman},
             Case{{"--output", "machine", "start"}, "HOME", "error_missing_main_dir\n"},
             Case{{"--output", "machine", "--msa-db-file", "accounts.json", "auth", "list"}, "HOME=",
                  "error_missing_main_dir\n"},
             Case{{"gen", "man", man}, "HOME=", kMissingHuman},
         }) {
        // Every case writes to the same stdout and stderr files. That works because run() returns
        // only after the exit with both files already read, and the next launch truncates them.
        Result r = run(c.args, {c.home}, scratch.path());
        EXPECT_EQ(r.code, 1) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, "") << c.args.back();
    }
    // Only the last case names this directory; its absence shows that the missing main directory
    // stops the command before it writes pages.
    EXPECT_FALSE(fs::exists(man));
}

TEST(Startup, LegacyFilesAreWarnedAboutFirst) {
    ScratchDir scratch;
    const fs::path main = scratch / "main";
    const fs::path man = scratch / "man";
    // A directory stands in for this legacy file, so the warning must depend on the path existing
    // and not on its type. The call also creates `main`, which the stream on the next line needs,
    // since a stream makes no parent directories.
    fs::create_directories(main / "quillstone_auth.json");
    std::ofstream(main / "quillstone_version_manifest.json") << "{}";
    fs::create_directory(man);
    const std::string auth = (main / "quillstone_auth.json").string();
    const std::string manifest = (main / "quillstone_version_manifest.json").string();

    // The main directory from the option and from the environment, without a home either way.
    Result machine = run({"--output", "machine", "--main-dir", main.string(), "gen", "man", man.string()}, {"HOME"},
                         scratch.path());
    EXPECT_EQ(machine.code, 0) << machine.err;
    EXPECT_EQ(machine.out, "warn_legacy_file\t" + auth + "\t" + manifest + "\ngen_man_dir\t" + man.string() +
                               "\ngen_man_success\t" + man.string() + "\n");

    // The QLS_MAIN_DIR given here reaches the program: SpawnVectors strips only inherited QLS_
    // variables and appends the requested ones afterwards.
    Result human = run({"gen", "man", man.string()}, {"HOME", "QLS_MAIN_DIR=" + main.string()}, scratch.path());
    EXPECT_EQ(human.code, 0) << human.err;
    // The progress text has no line feed of its own; the carriage return before the OK text draws
    // over it.
    EXPECT_EQ(human.out,
              "\r[ WARN ] The following files were used in older versions of the launcher and you can safely delete "
              "them:\n\r         " + auth + "\n\r         " + manifest + "\n\r[  ..  ] Generating man pages at " +
                  man.string() + "\r[  OK  ] Generated man pages at " + man.string() + "\n");
    // Both entries must survive the two runs, since the program only reports them.
    EXPECT_TRUE(fs::is_directory(main / "quillstone_auth.json"));
    EXPECT_TRUE(fs::exists(main / "quillstone_version_manifest.json"));
}

TEST(Startup, GenManReportsThroughTheOutput) {
    ScratchDir scratch;
    const fs::path man = scratch / "man";
    const fs::path missing = scratch / "missing";
    fs::create_directory(man);
    const std::vector<std::string> main_dir{"--main-dir", (scratch / "main").string()};
    // Puts the main directory option ahead of `rest`, so `rest` may begin with more global
    // options, as the machine run below does, before the subcommand.
    auto args = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = main_dir;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };

    Result ok = run(args({"gen", "man", man.string()}), {}, scratch.path());
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, "\r[  ..  ] Generating man pages at " + man.string() + "\r[  OK  ] Generated man pages at " +
                          man.string() + "\n");
    for (const char* page : {"quillstone-start.1", "quillstone-search.1", "quillstone-auth-login.1",
                             "quillstone-auth-list.1", "quillstone-auth-refresh.1", "quillstone-auth-forget.1",
                             "quillstone-auth.1", "quillstone.1"})
        EXPECT_TRUE(fs::is_regular_file(man / page)) << page;

    Result human = run(args({"gen", "man", missing.string()}), {}, scratch.path());
    EXPECT_EQ(human.code, 1);
    // Unlike the success case, a line feed closes the open progress line first, so the error
    // starts on a fresh line.
    EXPECT_EQ(human.out, "\r[  ..  ] Generating man pages at " + missing.string() +
                             "\n\r[ ERRO ] I/O error: No such file or directory (os error 2)\n");
    EXPECT_EQ(human.err, "");

    Result machine = run(args({"--output", "machine", "gen", "man", missing.string()}), {}, scratch.path());
    EXPECT_EQ(machine.code, 1);
    EXPECT_EQ(machine.out, "gen_man_dir\t" + missing.string() + "\nerror_io\tnot_found\n");
    EXPECT_FALSE(fs::exists(missing));
}

// Whether a thread of process `pid` sleeps opening a named pipe that nobody reads.
bool waits_for_a_pipe_reader(pid_t pid) {
    // With an error code the iteration doesn't throw when the process or a thread vanishes midway;
    // the loop ends and the answer is false.
    std::error_code ec;
    for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && task != end;
         task.increment(ec)) {
        // The kernel shows here the name of the function a thread sleeps in. An unreadable file
        // leaves `where` empty, which matches neither name.
        std::ifstream in(task->path() / "wchan");
        std::string where;
        in >> where;
        if (where == "wait_for_partner" || where == "fifo_open") return true;
    }
    return false;
}

// `gen man` blocks opening its first page when that page is a named pipe nobody reads: a
// real wait inside a command, with no help from the program.
TEST(Startup, InterruptWhileACommandWaitsExitsWithZero) {
    for (int sig : {SIGINT, SIGTERM}) {
        ScratchDir scratch;
        const fs::path man = scratch / "man";
        fs::create_directory(man);
        // The pipe takes the name of the first page, so opening it for writing blocks until a
        // reader appears.
        ASSERT_EQ(::mkfifo((man / "quillstone-start.1").c_str(), 0600), 0);
        Launch launch({"--output", "machine", "--main-dir", (scratch / "main").string(), "gen", "man", man.string()},
                      {}, scratch.path());
        ASSERT_TRUE(launch.started());
        const std::string announced = "gen_man_dir\t" + man.string() + "\n";
        // Signalling before the command blocks would test start-up instead, so this polls until a
        // thread sleeps on the pipe or the program has exited; the assertion after it tells the
        // two apart.
        while (launch.running() && !waits_for_a_pipe_reader(launch.pid()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(launch.running()) << "the command should be waiting on the pipe";
        ASSERT_EQ(launch.out(), announced);

        // A generous bound: the pipe is never opened, so only the interrupt ends the wait.
        launch.signal(sig);
        Result r = launch.wait(std::chrono::seconds(30));
        // A program killed by the signal, or still running at the limit, would report -1, so 0
        // proves that it handled the signal and exited by itself.
        EXPECT_EQ(r.code, 0) << "signal " << sig;
        EXPECT_EQ(r.out, announced) << "nothing is printed after the interrupt";
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace qls::e2e

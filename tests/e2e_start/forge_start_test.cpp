// The Forge-family loaders from outside: the real program runs a loader's installer archive
// from the test world's repositories (its Java processors included), launches the result,
// lists the repositories' versions and words their failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/check_file.hpp"
#include "json/json.hpp"
#include "json/sha1.hpp"
#include "json/value.hpp"
#include "start_support.hpp"
#include "terminal_run.hpp"

namespace qls::e2e {
namespace {

const json::Value& member(const json::Value& object, std::string_view key) {
    static const json::Value none;
    for (const json::Member& m : object.object())
        if (m.key == key) return m.value;
    return none;
}

// The library paths that the install of a loader version writes (world.json's "produces").
std::vector<std::string> produced_files(const test::TestWorld& world, std::string_view kind,
                                        std::string_view version) {
    auto doc = json::from_text<json::Value>(slurp(world.dir() / "world.json"));
    EXPECT_TRUE(doc);
    std::vector<std::string> files;
    if (!doc) return files;
    for (const json::Member& m : member(member(member(member(*doc, kind), "versions"), version), "produces").object())
        files.push_back(m.key);
    return files;
}

std::size_t version_count(const test::TestWorld& world, std::string_view kind) {
    auto doc = json::from_text<json::Value>(slurp(world.dir() / "world.json"));
    return doc ? member(member(*doc, kind), "versions").object().size() : 0;
}

class ForgeStart : public WorldRun {
protected:
    bool installed(const std::string& id) const { return fs::exists(main_ / "versions" / id / (id + ".json")); }
};

TEST_F(ForgeStart, RunsTheInstallerOnceAndLaunchesTheLoader) {
    // The newest Forge version for the game; its installer runs processors.
    const std::string version = "27.1-61.0.10", id = "forge-" + version;
    Result r = start({"start", "forge:27.1"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(records(r.out, "forge_installing"), std::vector<std::string>{"missing_version_metadata"});
    EXPECT_EQ(records(r.out, "forge_fetch_installer"), std::vector<std::string>{version});
    EXPECT_EQ(records(r.out, "forge_fetched_installer"), std::vector<std::string>{version});
    EXPECT_EQ(records(r.out, "forge_game_installing").size(), 1u);
    EXPECT_FALSE(records(r.out, "forge_installer_processor").empty()) << r.out;
    EXPECT_EQ(records(r.out, "forge_installed").size(), 1u);
    // The installed loader is loaded over its game, then launched through its own entry class.
    EXPECT_EQ(records(r.out, "loaded_hierarchy").back(), id + "\t27.1");
    EXPECT_TRUE(installed(id));
    for (const std::string& file : produced_files(*world_, "forge", version))
        EXPECT_TRUE(fs::exists(main_ / "libraries" / file)) << file;
    const auto raw = records(r.out, "log_raw");
    for (const std::string line : {"game.entry=net.minecraftforge.bootstrap.ForgeBootstrap", "checks: ok"})
        EXPECT_NE(std::find(raw.begin(), raw.end(), line), raw.end()) << line << "\n" << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "terminated\t0");
    EXPECT_EQ(r.err, "");

    // Complete as it stands: the full loader version starts without the installer.
    Result again = start({"start", "--dry", "forge::" + version});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(records(again.out, "forge_installing").empty()) << again.out;
    EXPECT_TRUE(records(again.out, "forge_fetch_installer").empty()) << again.out;
    EXPECT_TRUE(lines_of(again.out).back().starts_with("jvm_args\t"));
}

TEST_F(ForgeStart, HumanModeNestsTheRunAndRepairsAMissingFile) {
    // The stable NeoForge version for 1.18.9 (18.9.7-beta is newer but unstable). The world
    // cannot serve the fixed authlib that game would get, so the start options reach the
    // game's install inside the run too.
    Result r = start({"start", "--dry", "--no-fix-broken-authlib", "neoforge:1.18.9"}, {}, false);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "\r[  OK  ] The version metadata is absent, installing\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\r         [  OK  ] Fetched installer 18.9.3")) << r.out;
    EXPECT_TRUE(has(r.out, "\r         [  OK  ] Fetched installer libraries")) << r.out;
    EXPECT_TRUE(has(r.out, "\r[  OK  ] Loader installed, retrying to start the game\n")) << r.out;
    EXPECT_TRUE(installed("neoforge-18.9.3"));

    // A file that only the processors write is gone: the installer runs again.
    fs::remove(main_ / "libraries/net/neoforged/neoforge/18.9.3/neoforge-18.9.3-client.jar");
    Result repair = start({"start", "--dry", "--no-fix-broken-authlib", "neoforge::18.9.3"});
    ASSERT_EQ(repair.code, 0) << repair.out;
    EXPECT_EQ(records(repair.out, "neoforge_installing"), std::vector<std::string>{"missing_patched_client"});
    EXPECT_TRUE(fs::exists(main_ / "libraries/net/neoforged/neoforge/18.9.3/neoforge-18.9.3-client.jar"));
}

// The loader's document lists files that only its installer writes, with no address
// ("url": ""): when one is gone, or cut short by a run that failed or was killed, the next
// start runs the installer again, for Forge and NeoForge alike, and the file is whole again.
TEST_F(ForgeStart, AMissingFileThatOnlyTheInstallerWritesIsInstalledAgain) {
    const struct {
        std::string kind, version, id, file;
    } cases[] = {
        {"neoforge", "27.1.0.3-beta", "neoforge-27.1.0.3-beta",
         "net/neoforged/minecraft-client-patched/27.1.0.3-beta/minecraft-client-patched-27.1.0.3-beta.jar"},
        {"forge", "27.1-61.0.10", "forge-27.1-61.0.10",
         "net/minecraftforge/forge/27.1-61.0.10/forge-27.1-61.0.10-client.jar"},
    };
    for (const auto& c : cases) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(c.kind + (cut ? ": cut to half its size" : ": removed"));
            const std::string selector = c.kind + "::" + c.version;
            const fs::path file = main_ / "libraries" / c.file;
            Result first = start({"start", "--dry", selector});
            ASSERT_EQ(first.code, 0) << first.out;
            // What the loader's document says the file is.
            const auto doc = json::from_text<json::Value>(slurp(main_ / "versions" / c.id / (c.id + ".json")));
            ASSERT_TRUE(doc);
            std::optional<std::uint32_t> size;
            std::optional<Sha1> sha1;
            for (const json::Value& lib : member(*doc, "libraries").array()) {
                const json::Value& artifact = member(member(lib, "downloads"), "artifact");
                if (member(artifact, "path").string() != c.file) continue;
                size = static_cast<std::uint32_t>(member(artifact, "size").number().u);
                sha1 = json::parse_sha1_hex(member(artifact, "sha1").string());
            }
            ASSERT_TRUE(size && sha1) << c.file;
            ASSERT_EQ(fs::file_size(file), *size);
            if (cut) {
                fs::resize_file(file, *size / 2);
            } else {
                ASSERT_TRUE(fs::remove(file));
            }

            Result repair = start({"start", "--dry", selector});
            ASSERT_EQ(repair.code, 0) << repair.out;
            EXPECT_EQ(records(repair.out, c.kind + "_installing"), std::vector<std::string>{"missing_core_library"});
            auto whole = base::check_file(file, size, sha1, false);
            EXPECT_TRUE(whole && *whole) << c.file;
            EXPECT_TRUE(lines_of(repair.out).back().starts_with("jvm_args\t")) << repair.out;
        }
    }
}

TEST_F(ForgeStart, FailuresAreWordedAndNothingIsLaunched) {
    const struct {
        std::string version;
        std::string machine;  // the last record
        std::string human;    // the end of the human output
    } cases[] = {
        // Listed in the repository, but its installer archive answers 404; the failure is
        // shown nested under the installer run it ended.
        {"forge::27.1-61.0.4", "error_forge_installer_not_found\t27.1-61.0.4",
         "\r         [ ERRO ] Forge loader has no installer for 27.1-61.0.4\n"
         "\r                  Note that really old versions have no installer and therefore are not supported "
         "by Quillstone\n"},
        // The game's only NeoForge versions are betas.
        {"neoforge:27.1", "error_neoforge_latest_version_not_found\tstable\t27.1",
         "[ ERRO ] Failed to find NeoForge latest stable loader version for 27.1\n"
         "\r         This game version might not yet be supported by the loader\n"
         "\r         You can try to relax this by also targeting unstable loader versions with "
         "neoforge:27.1:unstable\n"},
    };
    for (const auto& c : cases) {
        Result machine = start({"start", c.version});
        EXPECT_EQ(machine.code, 1) << c.version;
        EXPECT_EQ(lines_of(machine.out).back(), c.machine) << machine.out;
        EXPECT_TRUE(records(machine.out, "jvm_args").empty()) << c.version;
        Result human = start({"start", c.version}, {}, false);
        EXPECT_EQ(human.code, 1) << c.version;
        EXPECT_TRUE(human.out.ends_with(c.human)) << human.out;
    }
    EXPECT_FALSE(installed("forge-27.1-61.0.4"));
}

// Several launchers on one main directory, as players run them: the loader's installer runs in
// one of them only; the others wait for it, say so, then find the install complete.
TEST_F(ForgeStart, ConcurrentInstallsOfOneVersionRunItsInstallerOnce) {
    const std::string version = "27.1.0.3-beta";
    bool someone_waited = false;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path main = scratch_ / ("main-" + std::to_string(round));
        std::vector<std::unique_ptr<Launch>> runs;
        for (int i = 0; i < 3; ++i) {
            const fs::path dir = runs_ / (std::to_string(round) + "-" + std::to_string(i));
            fs::create_directories(dir);
            runs.push_back(std::make_unique<Launch>(
                std::vector<std::string>{"--output", "machine", "--main-dir", main.string(), "start", "--dry",
                                         "neoforge::" + version},
                env(), dir));
        }
        int installers = 0;
        for (auto& run : runs) {
            Result r = run->wait(std::chrono::minutes(5));
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            const bool installed_here = !records(r.out, "neoforge_installing").empty();
            const auto waits = records(r.out, "neoforge_installer_waiting");
            EXPECT_LE(waits.size(), 1u) << r.out;
            // A run that waited found the other's install complete.
            if (!waits.empty()) {
                EXPECT_FALSE(installed_here) << r.out;
                someone_waited = true;
            }
            installers += installed_here;
            EXPECT_TRUE(lines_of(r.out).back().starts_with("jvm_args\t")) << r.out;
        }
        EXPECT_EQ(installers, 1);
        for (const std::string& file : produced_files(*world_, "neoforge", version))
            EXPECT_TRUE(fs::exists(main / "libraries" / file)) << file;
    }
    EXPECT_TRUE(someone_waited);
}

// Another launcher's installer run holds the lock (the test plays that launcher): a start waits
// for it, says so once, then looks at the install: complete, it starts; incomplete, it runs
// the installer itself.
TEST_F(ForgeStart, AStartWaitsForAnInstallerRunningElsewhere) {
    const std::string version = "27.1.0.3-beta", id = "neoforge-" + version, selector = "neoforge::" + version;
    const std::string patched =
        "net/neoforged/minecraft-client-patched/" + version + "/minecraft-client-patched-" + version + ".jar";
    const struct {
        bool remove_patched;
        std::vector<std::string> installing;
    } cases[] = {{false, {}}, {true, {"missing_core_library"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remove_patched);
        ASSERT_EQ(start({"start", "--dry", selector}).code, 0);
        if (c.remove_patched) {
            ASSERT_TRUE(fs::remove(main_ / "libraries" / patched));
        }
        const fs::path lock_file = main_ / "versions" / ("." + id + ".lock");
        const int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        auto l = launch({"start", "--dry", selector});
        ASSERT_TRUE(wait_for(*l, "neoforge_installer_waiting\t" + lock_file.string() + "\n")) << l->out();
        EXPECT_TRUE(l->running());
        ::close(held);
        Result r = l->wait(std::chrono::minutes(3));
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(records(r.out, "neoforge_installer_waiting").size(), 1u) << r.out;
        EXPECT_EQ(records(r.out, "neoforge_installing"), c.installing) << r.out;
        EXPECT_TRUE(fs::exists(main_ / "libraries" / patched));
        EXPECT_TRUE(lines_of(r.out).back().starts_with("jvm_args\t")) << r.out;
    }
}

// Something else at the install lock's name: it is replaced by a lock file of the run's own,
// so a file it leads to is never written and no open of it waits.
TEST_F(ForgeStart, WhateverStandsAtTheInstallLocksNameIsReplacedNotWrittenOrWaitedOn) {
    const std::string version = "27.1.0.3-beta", id = "neoforge-" + version;
    const struct {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& outside)> plant;
    } cases[] = {
        {"hard link", [](auto& at, auto& outside) { fs::create_hard_link(outside, at); }},
        {"symbolic link", [](auto& at, auto& outside) { fs::create_symlink(outside, at); }},
        {"FIFO", [](auto& at, auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"folder", [](auto& at, auto&) { fs::create_directory(at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path main = scratch_ / "main" / c.name, outside = scratch_ / "outside" / c.name;
        fs::create_directories(outside.parent_path());
        std::ofstream(outside) << "not yours";
        const fs::path lock_file = main / "versions" / ("." + id + ".lock");
        fs::create_directories(lock_file.parent_path());
        c.plant(lock_file, outside);
        fs::create_directories(runs_ / c.name);
        Launch l({"--output", "machine", "--main-dir", main.string(), "start", "--dry", "neoforge::" + version}, env(),
                 runs_ / c.name);
        Result r = l.wait(std::chrono::minutes(3));
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(records(r.out, "neoforge_installing").size(), 1u) << r.out;
        EXPECT_EQ(slurp(outside), "not yours");
        const auto st = fs::symlink_status(lock_file);
        EXPECT_TRUE(fs::is_regular_file(st));
        EXPECT_EQ(fs::hard_link_count(lock_file), 1u);
    }
}

// The processors of forge::27.1-61.0.10 run as the shell `processor` (given the marks folder
// and the file that its processors must never write); what else runs takes the real Java.
fs::path processor_java(const fs::path& marks, const std::string& processor) {
    fs::create_directories(marks);
    const fs::path java = marks / "java";
    std::ofstream(java) << "#!/bin/sh\n"
                           "marks='" << marks.string() << "'\n"
                           "case \"$*\" in *quillstone.world.forge.*)\n"
                        << processor << "\n;; esac\nexec java \"$@\"\n";
    fs::permissions(java, fs::perms::owner_all);
    return java;
}

pid_t pid_in(const fs::path& file) {
    pid_t pid = -1;
    for (int i = 0; i < 1000 && pid <= 0; ++i) {
        std::ifstream(file) >> pid;
        if (pid <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
}

// The processes whose group is `group`, but for zombies (which can do nothing more).
std::vector<pid_t> group_members(pid_t group) {
    std::vector<pid_t> members;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, ppid, pgrp;
        fields >> state >> ppid >> pgrp;
        if (state != "Z" && pgrp == std::to_string(group)) members.push_back(std::stoi(name));
    }
    return members;
}

// A processor that starts a helper, which writes into the main directory once the launcher is
// gone (it waits until the launcher's pid is free), and then waits itself.
std::string processor_with_helper(const fs::path& late) {
    return "  launcher=$PPID\n"
           "  ( while kill -0 $launcher 2>/dev/null; do sleep 0.05; done; echo late > '" + late.string() +
           "' ) &\n"
           "  echo $! > \"$marks/helper\"\n"
           "  echo $$ > \"$marks/processor\"\n"
           "  exec sleep 600";
}

// The processor and its helper, killed before the launcher ended: gone, or a zombie that can do
// nothing more. A killed process may take a moment to end on a busy machine, so that is waited
// for; what a failed run left behind is killed.
void expect_ended(const ProcessId& processor, const ProcessId& helper) {
    for (const ProcessId& p : {processor, helper}) {
        const auto ended = [&] { return process_gone(p) || process(p.pid).state == "Z"; };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended()) << p.pid << " state " << process(p.pid).state;
        if (!process_gone(p)) ::kill(p.pid, SIGKILL);
    }
}

// The wait behind another launcher's install is shown at the default level, once, whether the
// other holds the lock while this start would look (exclusive) or while it would install
// (shared, as a looker): then the look after the wait does not repeat the reports of the
// look before it.
TEST_F(ForgeStart, TheWaitIsShownWithoutVerboseAndTheLookBeforeItIsNotRepeated) {
    const std::string version = "27.1.0.3-beta", id = "neoforge-" + version, selector = "neoforge::" + version;
    const std::string patched =
        "net/neoforged/minecraft-client-patched/" + version + "/minecraft-client-patched-" + version + ".jar";
    const fs::path lock_file = main_ / "versions" / ("." + id + ".lock");
    const std::string waiting =
        "[  ..  ] Waiting for another process installing this loader version (" + lock_file.string() + ")";
    const struct {
        bool machine;
        int held;  // how the other launcher holds the lock
        std::string wait, loaded, installing;
    } cases[] = {
        {false, LOCK_EX, waiting, "[  OK  ] Loaded version " + id + "\n", "The core loader library is absent"},
        {false, LOCK_SH, waiting, "[  OK  ] Loaded version " + id + "\n", "The core loader library is absent"},
        {true, LOCK_SH, "neoforge_installer_waiting\t" + lock_file.string() + "\n", "\nloaded_libraries\t",
         "\nneoforge_installing\t"},
    };
    const auto count = [](std::string_view text, std::string_view piece) {
        std::size_t n = 0;
        for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine ? "machine" : "human") + (c.held == LOCK_EX ? ", exclusive" : ", shared"));
        ASSERT_EQ(start({"start", "--dry", selector}).code, 0);
        ASSERT_TRUE(fs::remove(main_ / "libraries" / patched));
        const int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, c.held), 0);
        auto l = launch({"start", "--dry", selector}, {}, c.machine);
        ASSERT_TRUE(wait_for(*l, c.wait)) << l->out();
        EXPECT_TRUE(l->running());
        ::close(held);
        Result r = l->wait(std::chrono::minutes(3));
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(count(r.out, c.wait), 1u) << r.out;
        const std::string_view before_install = std::string_view(r.out).substr(0, r.out.find(c.installing));
        ASSERT_NE(before_install.size(), r.out.size()) << r.out;
        EXPECT_EQ(count(before_install, c.loaded), 1u) << r.out;
        EXPECT_TRUE(fs::exists(main_ / "libraries" / patched));
    }
}

// Each console signal sent to the launcher alone (not to its process group) while a processor
// runs: the processor and what it started end before the launcher does, which exits with 0.
TEST_F(ForgeStart, AnInterruptEndsTheRunningProcessorAndWhatItStarted) {
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path marks = scratch_ / ("marks-" + std::to_string(sig));
        const fs::path late = main_ / "written-after-exit";
        const fs::path java = processor_java(marks, processor_with_helper(late));
        auto l = launch({"start", "--dry", "--jvm", java.string(), "forge::27.1-61.0.10"});
        ASSERT_TRUE(wait_until([&] { return fs::exists(marks / "processor") || !l->running(); })) << l->out();
        ASSERT_TRUE(has(l->out(), "forge_installer_processor\t")) << l->out();
        const ProcessId processor = process(pid_in(marks / "processor"));
        const ProcessId helper = process(pid_in(marks / "helper"));
        ASSERT_FALSE(processor.start.empty());
        ASSERT_FALSE(helper.start.empty());

        const auto sent = std::chrono::steady_clock::now();
        l->signal(sig);
        Result r = l->wait(std::chrono::seconds(30));
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
        expect_ended(processor, helper);
        EXPECT_FALSE(fs::exists(late));
        EXPECT_TRUE(records(r.out, "forge_installed").empty());
        fs::remove_all(main_);
    }
}

// The launcher leads the session of a terminal, which is closed while a processor runs: that
// ends the run like an interrupt.
TEST_F(ForgeStart, ClosingTheTerminalEndsTheRunningProcessorAndWhatItStarted) {
    const fs::path marks = scratch_ / "marks";
    const fs::path late = main_ / "written-after-exit";
    const fs::path java = processor_java(marks, processor_with_helper(late));
    TerminalSession t(args({"start", "--dry", "--jvm", java.string(), "forge::27.1-61.0.10"}), env());
    ASSERT_TRUE(t.started());
    const auto ended = [&] { return t.wait(std::chrono::milliseconds(0)) >= 0; };
    ASSERT_TRUE(wait_until([&] { return fs::exists(marks / "processor") || ended(); })) << t.drawn();
    ASSERT_TRUE(has(t.drawn(), "forge_installer_processor\t")) << t.drawn();
    const ProcessId processor = process(pid_in(marks / "processor"));
    const ProcessId helper = process(pid_in(marks / "helper"));
    ASSERT_FALSE(processor.start.empty());
    ASSERT_FALSE(helper.start.empty());

    t.close_terminal();
    EXPECT_EQ(t.wait(std::chrono::seconds(30)), 0);
    expect_ended(processor, helper);
    EXPECT_FALSE(fs::exists(late));
}

// The launcher is killed outright while a processor runs; the processor's helper, which shares
// its descriptors as a tool a real processor forks would, lives on for a moment. Nothing of
// the processor is left within 2 s, it writes nothing later, and a start begun at once runs its
// installer only once all of it has ended.
TEST_F(ForgeStart, AProcessorEndsWithItsKilledLauncherAndKeepsTheInstallLockUntilThen) {
    const fs::path marks = scratch_ / "marks";
    const fs::path late = main_ / "written-after-exit";
    // Only the first processor of the first run is slow; it writes `late` when left to finish.
    const fs::path java = processor_java(marks,
                                         "  if mkdir \"$marks/slow\" 2>/dev/null; then\n"
                                         "    echo $$ > \"$marks/processor\"\n"
                                         "    for i in 1 2 3; do sleep 1; done\n"
                                         "    echo late > '" + late.string() + "'\n"
                                         "    exit 0\n"
                                         "  fi");
    const std::vector<std::string> command{"start", "--dry", "--jvm", java.string(), "forge::27.1-61.0.10"};
    auto first = launch(command);
    ASSERT_TRUE(wait_until([&] { return fs::exists(marks / "processor") || !first->running(); })) << first->out();
    const pid_t processor = pid_in(marks / "processor");
    ASSERT_GT(processor, 0);
    ASSERT_FALSE(group_members(processor).empty());

    const auto killed = std::chrono::steady_clock::now();
    first->signal(SIGKILL);
    ASSERT_EQ(first->wait(std::chrono::seconds(10)).code, -1);
    const fs::path second_dir = scratch_ / "second";
    fs::create_directories(second_dir);
    Launch second(args(command), env(), second_dir);

    // Until the second run says it installs, or ends, the first run's processor is watched. The
    // output is read first: a processor seen after it said so was there when it did.
    bool installing_beside_it = false;
    std::optional<std::chrono::steady_clock::duration> ended_after;
    while (true) {
        const bool installing = has(second.out(), "forge_installing\t");
        const bool left = !group_members(processor).empty();
        if (!left && !ended_after) ended_after = std::chrono::steady_clock::now() - killed;
        if (installing || !second.running()) {
            installing_beside_it = installing && left;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(installing_beside_it);
    EXPECT_TRUE(wait_until([&] { return group_members(processor).empty(); }, std::chrono::seconds(10)));
    if (!ended_after) ended_after = std::chrono::steady_clock::now() - killed;
    EXPECT_LT(*ended_after, std::chrono::seconds(2));

    Result r = second.wait(std::chrono::minutes(3));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(records(r.out, "forge_installing").size(), 1u) << r.out;
    EXPECT_TRUE(installed("forge-27.1-61.0.10"));
    // Left to itself the slow processor would have written by now.
    std::this_thread::sleep_until(killed + std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(late));
    for (pid_t p : group_members(processor)) ::kill(p, SIGKILL);
}

// A processor that moves itself into another process group (here the launcher's) is still
// ended by an interrupt, and the launcher does not wait for it.
TEST_F(ForgeStart, AnInterruptEndsAProcessorThatLeftItsGroup) {
    const fs::path marks = scratch_ / "marks";
    const fs::path late = main_ / "written-after-exit";
    const fs::path java = processor_java(
        marks, "  exec python3 -c 'import os, sys, time\n"
               "os.setpgid(0, os.getpgid(os.getppid()))\n"
               "open(sys.argv[1] + \"/processor\", \"w\").write(str(os.getpid()))\n"
               "time.sleep(20)\n"
               "open(sys.argv[2], \"w\").write(\"late\")' \"$marks\" '" + late.string() + "'");
    auto l = launch({"start", "--dry", "--jvm", java.string(), "forge::27.1-61.0.10"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(marks / "processor") || !l->running(); })) << l->out();
    const ProcessId processor = process(pid_in(marks / "processor"));
    ASSERT_FALSE(processor.start.empty());
    ASSERT_EQ(::getpgid(processor.pid), ::getpgid(l->pid()));

    l->signal(SIGTERM);
    Result r = l->wait(std::chrono::seconds(2));
    EXPECT_EQ(r.code, 0) << r.out;
    const auto ended = [&] { return process_gone(processor) || process(processor.pid).state == "Z"; };
    EXPECT_TRUE(ended());
    if (!ended()) ::kill(processor.pid, SIGKILL);
    EXPECT_FALSE(fs::exists(late));
}

TEST_F(ForgeStart, SearchListsTheRepositoriesNewestFirst) {
    Result all = start({"search", "-k", "forge"});
    ASSERT_EQ(all.code, 0) << all.out << all.err;
    const std::vector<std::string> rows = records(all.out, "row");
    ASSERT_EQ(rows.size(), version_count(*world_, "forge") + 1) << all.out;
    EXPECT_EQ(rows[0], "version\tgame_version\tchannel");
    EXPECT_EQ(rows[1], "27.1-61.0.10\t27.1\tstable");
    EXPECT_EQ(rows[2], "27.1-61.0.4\t27.1\tstable");
    EXPECT_EQ(rows.back(), "1.6.9-9.11.1.965\t1.6.9\tstable");
    // The limit keeps the newest.
    Result two = start({"search", "-k", "forge", "--limit", "2"});
    ASSERT_EQ(two.code, 0) << two.out;
    EXPECT_EQ(records(two.out, "row"), std::vector<std::string>(rows.begin(), rows.begin() + 3));

    // Both NeoForge documents, the 1.20.1 line from the legacy one (with its byte-order mark).
    Result neo = start({"search", "-k", "neoforge", "--game-version", "1.20.1"});
    ASSERT_EQ(neo.code, 0) << neo.out;
    EXPECT_EQ(records(neo.out, "row"),
              (std::vector<std::string>{"version\tgame_version\tchannel", "1.20.1-47.1.106\t1.20.1\tstable",
                                        "1.20.1-47.1.99\t1.20.1\tstable", "47.1.82\t1.20.1\tstable"}));
    Result newest = start({"search", "-k", "neoforge", "--limit", "1"}, {}, false);
    ASSERT_EQ(newest.code, 0) << newest.out;
    EXPECT_TRUE(has(newest.out, "│ 27.1.0.3-beta │ 27.1         │ Unstable │\n")) << newest.out;
}

}  // namespace
}  // namespace qls::e2e

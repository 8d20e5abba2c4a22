// Starts the test world with its `realistic` profile (about 4 000 assets), installs its
// latest release once with `quillstone start --dry`, then times
//   - `quillstone --output machine start --dry <release>` of the installed version: every
//     file checked by its size, the command printed, nothing launched;
//   - the same install through the library with the SHA-1 of every file verified (the
//     strict switches, which the command line never sets).
// Prints the best and median wall time of each over R runs.
//
//     bench_start [--runs R]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "moj/installer.hpp"

// Installs a release from a local test world, then times repeated installs over the finished one,
// first by running the program as a child process and then through the library in this process.
// world_up puts the world's addresses into the environment, so it runs before either. The first
// run fills the main folder that the timed ones reuse, and the records and events they report are
// checked for downloads. A failed check does not stop the timing; it shows in the exit status
// after the world is taken down.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string world_script() { return std::string(QLS_SOURCE_DIR) + "/tests/world/world.py"; }

// Runs a program, its standard output into `out`; returns its exit code.
int run(std::vector<std::string> args, std::string* out) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string text;
    char buf[65536];
    // Reads to the end before waiting for the child: one that filled the pipe would otherwise
    // block while this process waited for it to exit. The end is seen only because the parent's
    // copy of the write end is closed above. After a failed spawn nothing is read.
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The output is handed over even when the child failed, so callers can print it. When the pipe
    // or the spawn fails, `out` keeps its old content.
    if (out) *out = std::move(text);
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exported values of `world.py up`, set in this process's environment.
std::string world_up(const fs::path& dir) {
    std::string out;
    if (run({"python3", world_script(), "up", "--dir", dir.string(), "--profile", "realistic"}, &out) != 0) {
        std::fprintf(stderr, "world.py up failed\n%s", out.c_str());
        std::exit(1);
    }
    std::string release;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        std::string line = out.substr(at, nl - at);
        at = nl + 1;
        if (!line.starts_with("export ")) continue;
        const std::size_t eq = line.find('=');
        // The key starts after the 7 characters of "export ". For the line export A_URL='v' the
        // equals sign is at 12, so the key is the 5 characters A_URL and the value 'v' loses its
        // quotes below.
        std::string key = line.substr(7, eq - 7), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        if (key == "QLS_WORLD_RELEASE") release = value;
        // Only keys ending in _URL and outside the QLS_WORLD_ group are set, and they replace
        // values already in the environment.
        if (key.ends_with("_URL") && !key.starts_with("QLS_WORLD_")) ::setenv(key.c_str(), value.c_str(), 1);
    }
    return release;
}

struct Timing {
    double best = 0, median = 0;
};

// Needs at least one run, as front() of an empty vector is undefined; main raises the option to 1.
// With an even number of runs the median is the upper of the two middle values: for 10 runs index
// 5, the sixth smallest.
template <class F>
Timing time_runs(int runs, F&& once) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        once();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// One handler serves all library runs, so `downloads` adds up over them, while `assets` keeps the
// count of the last event.
struct CountingHandler final : qls::moj::Handler {
    void on_event(const qls::moj::Event& e) override {
        if (std::holds_alternative<qls::base::DownloadResources>(e)) ++downloads;
        if (const auto* a = std::get_if<qls::base::VerifiedAssets>(&e)) assets = a->count;
    }
    int downloads = 0;
    std::size_t assets = 0;
};

// Counts the records of a machine code in `out`, and gives the last one's text.
std::size_t count_records(const std::string& out, const std::string& code, std::string* last = nullptr) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        const std::string_view line(out.data() + at, nl - at);
        // The code must fill the whole line or be followed by a tab, so a longer code that begins
        // with the same letters is not counted.
        if (line == code || line.starts_with(code + "\t")) {
            ++n;
            if (last) *last = line;
        }
        at = nl + 1;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));

    char tmpl[] = "/tmp/qls-bench-start-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const fs::path dir = tmpl;
    const fs::path main_dir = dir / "main";
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const std::string release = world_up(dir / "world");
    const std::vector<std::string> dry = {QLS_PROGRAM, "--output", "machine", "--main-dir", main_dir.string(),
                                          "start", "--dry", release};

    std::string out;
    const auto t0 = Clock::now();
    if (run(dry, &out) != 0) {
        std::fprintf(stderr, "the first install failed\n%s", out.c_str());
        return 1;
    }
    const double first = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Receives the whole record line, its code and any fields, which is printed as it stands.
    std::string assets;
    count_records(out, "verified_assets", &assets);
    std::printf("version %s, %s (first install from the world: %.0f ms)\n", release.c_str(), assets.c_str(), first);

    bool ok = true;
    const Timing cli = time_runs(runs, [&] {
        // The call stands to the left of `ok`, so it still runs after an earlier failure. The
        // other way round, && would skip it and the remaining runs would time nothing.
        ok = run(dry, &out) == 0 && ok;
        ok = count_records(out, "download_resources") == 0 && count_records(out, "jvm_args") == 1 && ok;
    });

    CountingHandler handler;
    const Timing strict = time_runs(runs, [&] {
        // Each run builds a new installer, so its setup is part of the measured time.
        qls::moj::Installer installer(qls::moj::Root::name(release));
        installer.base.set_main_dir(main_dir);
        installer.base.strict_assets_check = true;
        installer.base.strict_libraries_check = true;
        installer.base.strict_jvm_check = true;
        ok = installer.install(handler).has_value() && ok;
    });
    // Checked once after the loop, because the counter covers all the runs together.
    ok = handler.downloads == 0 && ok;

    std::printf("start --dry, installed, size checks:  best %8.1f ms  median %8.1f ms  (%d runs)\n", cli.best,
                cli.median, runs);
    std::printf("library install, SHA-1 verification:  best %8.1f ms  median %8.1f ms  (%zu assets)\n", strict.best,
                strict.median, handler.assets);
    // The world is taken down before its folder is deleted, as the command is given that folder.
    run({"python3", world_script(), "down", "--dir", (dir / "world").string()}, nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ok) std::fprintf(stderr, "a run failed or downloaded something\n");
    return ok ? 0 : 1;
}

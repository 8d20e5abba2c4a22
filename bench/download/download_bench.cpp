// Downloads a generated batch (by default 4 000 files of 1-200 KB and one 50 MB file)
// from a static server on 127.0.0.1 with Batch::download, and the same URL list with
// `curl --parallel --parallel-max 40`; prints both wall times, their ratio, files per
// second and the peak RSS of this process. nginx serves the files when it is installed,
// else the test server.
//
//     bench_download [--files N] [--big-mb M] [--runs R]
#include "download/batch_download.hpp"
#include "download/entry.hpp"
#include "download/handler.hpp"
#include "runtime/block_on.hpp"
#include "runtime/sleep.hpp"
#include "runtime/task_set.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Writes random files under a temporary folder, recording the size and SHA-1 of each, serves them
// over loopback, and times the library and curl in turn as they fetch the same URLs. One list of
// File records feeds both the batch entries and the curl list, so both sides ask for the same
// data. The server is started before the first run and stopped after a last, separate download
// that shares its loop with a 1 ms timer. Output folders are emptied before each download and
// outside the timed span, so no run finds the files of the one before.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The name is relative to the served root and is reused unchanged as the URL path and as the
// output path, so it must need no URL escaping.
struct File {
    std::string name;
    std::uint32_t size;
    qls::Sha1 sha1;
};

// The start value must not be zero, since the shifts and XORs below map zero to zero. Being
// constant, it gives the same sizes and contents on each execution.
std::uint64_t rng_state = 0x9E3779B97F4A7C15ull;
// One 64-bit xorshift step. main draws the file sizes from the same state that generate draws
// contents from, so a change in the order of calls changes the whole set.
std::uint64_t next_random() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

// Hashes the same blocks that it writes, so the file is not read back. A size of 0 gives an empty
// file and the SHA-1 of no bytes.
File generate(const fs::path& root, std::string name, std::uint32_t size) {
    fs::create_directories((root / name).parent_path());
    std::ofstream out(root / name, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    std::vector<std::uint64_t> block(8192);
    std::uint32_t left = size;
    while (left > 0) {
        for (auto& w : block) w = next_random();
        // A full block is 8192 words of 8 bytes, 65536 bytes. A size of 100000 is written as 65536
        // and then 34464 bytes, the second from the front of a freshly filled block.
        const std::uint32_t n = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), n);
        EVP_DigestUpdate(ctx, block.data(), n);
        left -= n;
    }
    File f{std::move(name), size, {}};
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, f.sha1.data(), &len);
    EVP_MD_CTX_free(ctx);
    return f;
}

// The port in the address stays 0, so bind lets the kernel choose one and getsockname reads it
// back. Closing the socket frees the number for the server to bind itself.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

// A completed connect shows that something listens on the port. The connection is closed again
// with nothing sent.
bool accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

// Takes the arguments by value because the argument vector needs writable, null-terminated strings
// that outlive the call. The first one is looked up in PATH when it has no slash. Returns -1 when
// the program could not be started; otherwise the caller has to wait for the child.
pid_t spawn(std::vector<std::string> args, const char* out_file = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected. Standard error stays shared with this process, so the
    // child's messages still reach the terminal.
    if (out_file) posix_spawn_file_actions_addopen(&actions, 1, out_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Looks at fixed paths and not at PATH, so an nginx elsewhere is not used. An empty result makes
// start_server fall back to the Python server.
std::string find_nginx() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
        if (::access(p, X_OK) == 0) return p;
    }
    return {};
}

// Starts a static server over `root`; returns its pid and sets `url`.
pid_t start_server(const fs::path& work, const fs::path& root, std::string& url, std::string& kind) {
    const int port = free_port();
    url = "http://127.0.0.1:" + std::to_string(port);
    pid_t pid = -1;
    if (const std::string nginx = find_nginx(); !nginx.empty()) {
        kind = "nginx";
        const fs::path conf = work / "nginx.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before nginx is started on it. The pid file, error log and body folder all
        // lie under `work` and go away with it. The high keepalive_requests keeps nginx from
        // closing a busy connection partway through the batch.
        std::ofstream(conf) << "worker_processes 4;\npid " << (work / "nginx.pid").string()
                            << ";\nerror_log " << (work / "nginx-error.log").string()
                            << ";\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n  sendfile on;\n"
                               "  tcp_nopush on;\n  keepalive_requests 100000;\n  types { }\n"
                               "  default_type application/octet-stream;\n"
                            << "  client_body_temp_path " << (work / "tmp").string() << ";\n"
                            << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root.string()
                            << ";\n  }\n}\n";
        fs::create_directories(work / "tmp");
        // With the daemon switched off, nginx does not fork away from the spawned process, so the
        // pid returned here is the one that main can signal and wait for.
        pid = spawn({nginx, "-c", conf.string(), "-p", work.string(), "-g", "daemon off;"});
    } else {
        kind = "test server";
        pid = spawn({"python3", std::string(QLS_SOURCE_DIR) + "/tests/world/server.py", "--root", root.string(),
                     "--port", std::to_string(port)},
                    "/dev/null");
    }
    // Tries up to 500 times, 10 ms apart, so about 5 s. The pid is returned after that in either
    // case: it tells that the process was started, not that it accepts connections.
    for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One curl run over the list into a fresh folder; its wall time.
double run_curl(const fs::path& work, const fs::path& list, bool immediate) {
    std::error_code ec;
    fs::remove_all(work / "curl", ec);
    // With --fail an HTTP error status makes curl exit with an error instead of saving the error
    // page, and --create-dirs makes the numbered subfolders of the output paths.
    std::vector<std::string> args = {"curl", "--silent", "--show-error", "--no-progress-meter", "--fail",
                                     "--create-dirs", "--parallel", "--parallel-max", "40"};
    // Makes curl open new connections at once instead of waiting to see whether a transfer can
    // share an existing one.
    if (immediate) args.push_back("--parallel-immediate");
    args.push_back("--config");
    args.push_back(list.string());
    // The clock starts before the spawn, so curl's own start-up and its reading of the list count
    // towards its time.
    const auto t0 = Clock::now();
    const pid_t curl = spawn(args);
    int status = 0;
    ::waitpid(curl, &status, 0);
    const double took = seconds_since(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "curl failed (%d)\n", status);
    return took;
}

// How late a 1 ms timer on the download's own loop fires at worst: the longest time the
// loop thread was kept from its other work (file writes run on the worker threads).
qls::runtime::Task<double> max_loop_lag(qls::http::Client client, std::vector<qls::download::Entry> entries) {
    // Both variables live in this coroutine's frame and the ticker holds references to them, so
    // the ticker has to end before this function returns.
    bool stop = false;
    double worst = 0;
    // The flag and the result are passed as parameters and not captured: a coroutine keeps its
    // parameters in its own frame, but captures stay in the lambda object.
    auto tick = [](const bool& stop_flag, double& worst_lag) -> qls::runtime::Task<int> {
        while (!stop_flag) {
            const auto t = Clock::now();
            co_await qls::runtime::sleep_for(std::chrono::milliseconds(1));
            // The 1 ms asked for is taken off, so a sleep that lasted 4.5 ms counts as 3.5 ms of
            // lag.
            worst_lag = std::max(worst_lag, seconds_since(t) - 0.001);
        }
        co_return 0;
    };
    qls::runtime::TaskSet<int> ticker;
    ticker.spawn(tick(stop, worst));
    qls::download::NullProgress quiet;
    qls::download::BatchResult r =
        co_await qls::download::download_many(std::move(client), quiet, qls::download::batch_concurrency, std::move(entries));
    // The ticker sees the flag when its current sleep ends; the await that follows lets it finish
    // before the frame goes.
    stop = true;
    (void)co_await ticker.next();
    // A negative value marks a download with failed entries; main prints it as -1000.00 ms.
    co_return r.errors.empty() ? worst : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 4000;
    std::uint32_t big_mb = 50;
    int runs = 3;
    // Options are read as pairs of name and value. An unknown name is skipped together with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0) files = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--big-mb") == 0) big_mb = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/qls-bench-download-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const fs::path work = tmpl;
    // nginx workers run as another user when started by root.
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path root = work / "root";

    std::vector<File> set;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < files; ++i) {
        // The remainder lies between 0 and 203776, so sizes run from 1024 to 204800 bytes, both
        // ends included.
        const auto size = static_cast<std::uint32_t>(1024 + next_random() % (199 * 1024 + 1));
        char name[32];
        // Spreads the files over at most 256 folders: number 300 gives 300 % 256 = 44, hex 2c, so
        // "2c/300.bin".
        std::snprintf(name, sizeof name, "%02zx/%zu.bin", i % 256, i);
        set.push_back(generate(root, name, size));
        bytes += size;
    }
    if (big_mb > 0) {
        // The shift turns MiB into bytes, 50 into 52428800. The result has to fit 32 bits, so the
        // option must stay below 4096.
        set.push_back(generate(root, "big.bin", big_mb << 20));
        bytes += big_mb << 20;
    }

    // Taken after the files are generated. The peak never falls, so this value is the floor of the
    // one read at the end.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::string url, kind;
    const pid_t server = start_server(work, root, url, kind);
    if (server < 0) {
        std::fprintf(stderr, "cannot start a server\n");
        return 1;
    }
    std::printf("%zu files, %.1f MB, served by %s at %s\n", set.size(), static_cast<double>(bytes) / 1e6,
                kind.c_str(), url.c_str());

    const fs::path curl_list = work / "curl.list";
    {
        // The enclosing block closes the stream, so the whole list is on disk before curl reads
        // it.
        std::ofstream list(curl_list);
        // curl matches each output to the url in the same position, so the two lines of a file
        // have to stay together.
        for (const File& f : set) list << "url = \"" << url << "/" << f.name << "\"\noutput = \"" << (work / "curl" / f.name).string() << "\"\n";
    }

    double best_ours = 1e9, best_curl = 1e9, best_immediate = 1e9;
    std::size_t failures = 0;
    for (int run = 0; run < runs; ++run) {
        std::error_code ec;
        fs::remove_all(work / "ours", ec);

        qls::download::Batch batch;
        for (const File& f : set) {
            auto& e = batch.push(url + "/" + f.name, work / "ours" / f.name);
            // The expected size and SHA-1 go to the batch only; the curl list carries neither.
            e.size = f.size;
            e.sha1 = f.sha1;
        }
        qls::download::NullProgress quiet;
        auto t0 = Clock::now();
        auto result = batch.download(quiet);
        const double ours = seconds_since(t0);
        // An error here means that the batch gave no result at all. Failures of single entries
        // arrive inside a result and are counted below.
        if (!result) {
            std::fprintf(stderr, "no client: %s\n", result.error().text().c_str());
            return 1;
        }
        failures += result->errors.size();
        if (!result->errors.empty()) {
            // `errors` holds indexes into `entries`, and std::get relies on each of them naming an
            // entry that is an EntryError, since it throws otherwise.
            const auto& failed = std::get<qls::download::EntryError>(result->entries[result->errors[0]]);
            const auto* status = failed.kind.get_if<qls::download::EntryErrorKind::InvalidStatus>();
            std::fprintf(stderr, "%zu failed, first %s: %s\n", result->errors.size(), failed.core.url.c_str(),
                         status ? std::to_string(status->status).c_str() : "not a status");
        }
        // Drops the per-entry results before the curl runs; the count of failures is already
        // taken.
        result.value().entries.clear();

        const double theirs = run_curl(work, curl_list, false);
        const double immediate = run_curl(work, curl_list, true);
        std::printf("run %d: quillstone %.3f s, curl %.3f s (with --parallel-immediate %.3f s)\n", run + 1, ours,
                    theirs, immediate);
        best_immediate = std::min(best_immediate, immediate);
        best_ours = std::min(best_ours, ours);
        best_curl = std::min(best_curl, theirs);
    }

    {
        std::error_code ec;
        fs::remove_all(work / "ours", ec);
        // This extra download is measured for lag only: its time does not enter the best values,
        // nor its errors the failure count.
        std::vector<qls::download::Entry> entries;
        for (const File& f : set) {
            auto& e = entries.emplace_back(url + "/" + f.name, work / "ours" / f.name);
            e.size = f.size;
            e.sha1 = f.sha1;
        }
        auto client = qls::http::shared_http_client();
        const double lag = qls::runtime::block_on(max_loop_lag(*client, std::move(entries)));
        std::printf("longest stall of the download loop: %.2f ms\n", lag * 1000);
    }

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // The server has been waited for by now, so it no longer writes logs into the folder being
    // removed.
    std::error_code ec;
    fs::remove_all(work, ec);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // A ratio below 1 means that the library was faster: 1.2 s against 1.5 s prints 0.80.
    std::printf("best: quillstone %.3f s, curl --parallel-max 40 %.3f s, ratio %.2f\n", best_ours, best_curl,
                best_ours / best_curl);
    std::printf("curl --parallel-immediate (opens every connection at once) best %.3f s, ratio %.2f\n", best_immediate,
                best_ours / best_immediate);
    std::printf("quillstone %.0f files/s, %.0f MB/s; failed entries %zu\n", static_cast<double>(set.size()) / best_ours,
                static_cast<double>(bytes) / 1e6 / best_ours, failures);
    // Linux gives ru_maxrss in kilobytes, so 1024 turns it into MiB. The server and curl are other
    // processes and are not part of it.
    std::printf("peak RSS %.1f MB (%.1f MB before the first download)\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                static_cast<double>(before.ru_maxrss) / 1024.0);
    return failures == 0 ? 0 : 1;
}

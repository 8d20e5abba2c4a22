#pragma once
// Test fixture: runs tests/world/server.py on a free port over a temporary root folder,
// waits for its URL line, and stops it when destroyed. Controls go over plain HTTP, so
// they work for servers started without TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_path.hpp"

extern char** environ;

namespace qls::test {

// POSTs `json` to a control path of a world server listening on 127.0.0.1:`port` and
// returns the answer's body.
inline std::string post_control(int port, std::string_view path, std::string_view json = "") {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        throw std::runtime_error("cannot reach the test server");
    }
    std::string req = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                      "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + std::string(json);
    (void)!::write(s, req.data(), req.size());
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(s, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
    ::close(s);
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// The request log at `path`, one JSON text per request, in the order the requests arrived.
// The server appends a request when its answer has ended, so a request sent on an answer can
// stand before that answer's own line; the "start" times put them back in order.
inline std::vector<std::string> read_request_log(const std::filesystem::path& path) {
    std::vector<std::pair<double, std::string>> arrived;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.rfind("\"start\":");  // after the headers and the body
        const double start = at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + 8, nullptr);
        arrived.emplace_back(start, std::move(line));
    }
    std::stable_sort(arrived.begin(), arrived.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    lines.reserve(arrived.size());
    for (auto& entry : arrived) lines.push_back(std::move(entry.second));
    return lines;
}

class TestServer {
public:
    struct Options {
        bool tls = false;
    };

    TestServer() : TestServer(Options{}) {}
    explicit TestServer(Options options) {
        std::string tmpl = temp_template("qls-test-server-XXXXXX");
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        std::filesystem::create_directories(root());
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string script = std::string(QLS_SOURCE_DIR) + "/tests/world/server.py";
        std::vector<std::string> args = {"python3", script, "--root", root().string(), "--port", "0",
                                         "--log", log_path().string(), "--exit-with-parent"};
        if (options.tls) {
            args.push_back("--tls");
            args.push_back("--cert");
            args.push_back(cert_path().string());
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start python3");
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fds[0]);
        if (line.empty()) throw std::runtime_error("test server printed no URL");
        url_ = line;
        const auto colon = url_.rfind(':');
        port_ = std::stoi(url_.substr(colon + 1));
    }

    ~TestServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    const std::string& url() const { return url_; }
    int port() const { return port_; }
    std::string url(std::string_view path) const { return url_ + std::string(path); }
    std::filesystem::path root() const { return dir_ / "root"; }
    std::filesystem::path log_path() const { return dir_ / "requests.jsonl"; }
    std::filesystem::path cert_path() const { return dir_ / "cert.pem"; }
    std::filesystem::path temp_dir() const { return dir_; }

    // Writes a file under the served root.
    void put(const std::string& rel, std::string_view content) const {
        const auto path = root() / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // POSTs `json` to a control path and returns the answer's body.
    std::string control(std::string_view path, std::string_view json = "") const {
        return post_control(port_, path, json);
    }
    void faults(std::string_view json) const { control("/_ctl/faults", json); }
    void reset() const { control("/_ctl/reset"); }
    void release_gate() const { control("/_ctl/gate/release"); }
    std::string stats() const { return control("/_ctl/stats"); }

    // The request log in the order the requests arrived; waits first until no request is
    // being answered.
    std::vector<std::string> log_lines() const {
        control("/_ctl/settle");
        return read_request_log(log_path());
    }

    // The value of a top-level string or number member of a log line (tests' needs only).
    static std::string field(const std::string& line, std::string_view key) {
        const std::string needle = "\"" + std::string(key) + "\":";
        auto at = line.find(needle);
        if (at == std::string::npos) return {};
        at += needle.size();
        if (line[at] == '"') {
            const auto end = line.find('"', at + 1);
            return line.substr(at + 1, end - at - 1);
        }
        const auto end = line.find_first_of(",}", at);
        return line.substr(at, end - at);
    }

private:
    std::filesystem::path dir_;
    std::string url_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qls::test

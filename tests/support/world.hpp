#pragma once
// Test fixture: the local test world (tests/world/world.py up) in a temporary folder, its
// exports read back, its server's controls at hand; the server is stopped (world.py down)
// and the folder removed when the fixture is destroyed. `set_env()` points this process's
// endpoints at the world.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_server.hpp"

extern char** environ;

namespace qls::test {

struct TestWorldOptions {
    // Every request outside the controls is appended to <dir>/requests.jsonl (log_lines()).
    bool log_requests = false;
};

class TestWorld {
public:
    explicit TestWorld(TestWorldOptions options = {}) {
        std::string tmpl = temp_template("qls-test-world-XXXXXX");
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        std::vector<std::string> up = {"up", "--dir", dir_.string()};
        if (options.log_requests) up.insert(up.end(), {"--log", log_path().string()});
        const std::string out = run_world(std::move(up));
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            constexpr std::string_view prefix = "export ";
            if (line.rfind(prefix, 0) != 0) continue;
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            // shlex.quote wraps values with special characters in single quotes.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
                value = value.substr(1, value.size() - 2);
            exports_[line.substr(prefix.size(), eq - prefix.size())] = value;
        }
        url_ = value("QLS_WORLD_URL");
        if (url_.empty()) throw std::runtime_error("world.py up printed no QLS_WORLD_URL:\n" + out);
        port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
    }

    ~TestWorld() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // Stops the server (the world's files stay until destruction).
    void stop() {
        if (stopped_) return;
        stopped_ = true;
        run_world({"down", "--dir", dir_.string()});
    }

    // Sets every exported QLS_*_URL variable in this process's environment.
    void set_env() const {
        for (const auto& [key, v] : exports_)
            if (key.size() > 4 && key.compare(key.size() - 4, 4, "_URL") == 0 && key.rfind("QLS_WORLD_", 0) != 0)
                ::setenv(key.c_str(), v.c_str(), 1);
    }

    // An exported value ("" when absent).
    std::string value(const std::string& key) const {
        auto it = exports_.find(key);
        return it == exports_.end() ? std::string() : it->second;
    }
    const std::map<std::string, std::string>& exports() const { return exports_; }

    const std::string& url() const { return url_; }
    std::string url(std::string_view path) const { return url_ + std::string(path); }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path www() const { return dir_ / "www"; }

    // A served file's bytes.
    std::string served(const std::string& rel) const {
        std::ifstream in(www() / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string control(std::string_view path, std::string_view json = "") const {
        return post_control(port_, path, json);
    }
    void faults(std::string_view json) const { control("/_ctl/faults", json); }
    void reset() const { control("/_ctl/reset"); }

    // With log_requests: the request log's lines once no request is being answered.
    std::filesystem::path log_path() const { return dir_ / "requests.jsonl"; }
    std::vector<std::string> log_lines() const {
        control("/_ctl/settle");
        return read_request_log(log_path());
    }
    void clear_log() const { control("/_ctl/log/clear"); }

private:
    static std::string run_world(std::vector<std::string> args) {
        const std::string script = std::string(QLS_SOURCE_DIR) + "/tests/world/world.py";
        args.insert(args.begin(), {"python3", script});
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string out;
        if (spawned == 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (spawned != 0) throw std::runtime_error("cannot start python3");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("world.py failed:\n" + out);
        return out;
    }

    std::filesystem::path dir_;
    std::map<std::string, std::string> exports_;
    std::string url_;
    int port_ = 0;
    bool stopped_ = false;
};

}  // namespace qls::test

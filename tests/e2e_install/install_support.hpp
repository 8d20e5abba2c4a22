#pragma once
// Helpers of the install tests: one test world for the suite, a main directory (and cache
// folder) per test, version documents placed from the world, a handler that writes the
// event tags down, and the installed game run as the front end would run it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event.hpp"
#include "base/game.hpp"
#include "base/installer.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "platform/child_process.hpp"
#include "platform/pipe_read.hpp"
#include "platform/scratch.hpp"
#include "support/temp_path.hpp"
#include "support/world.hpp"

namespace qls::base::e2e {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value after `flag` in an argument list ("" when absent).
inline std::string after(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return {};
}

// The parts of a ":"-joined class path.
inline std::vector<std::string> split_class_path(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1)
        parts.emplace_back(text.substr(start, colon - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

inline const json::Value* member(const json::Value& object, std::string_view key) {
    if (object.kind() != json::Value::Kind::object) return nullptr;
    for (const auto& m : object.object())
        if (m.key == key) return &m.value;
    return nullptr;
}

// A member path through objects; the test fails when one is missing.
inline const json::Value& at(const json::Value& root, std::initializer_list<std::string_view> keys) {
    const json::Value* v = &root;
    for (std::string_view key : keys) {
        const json::Value* next = member(*v, key);
        if (!next) {
            ADD_FAILURE() << "no member " << key;
            static const json::Value none;
            return none;
        }
        v = next;
    }
    return *v;
}

inline json::Value parse_json(const std::string& text) {
    auto v = json::from_text<json::Value>(text);
    if (!v) {
        ADD_FAILURE() << "not JSON";
        return {};
    }
    return std::move(*v);
}

// The URL's path (and query), without scheme and host.
inline std::string url_path(std::string_view url) {
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

// Event tags in order; a run of DownloadProgress reports is written down once, since how
// many reports a transfer makes depends on its timing. `hook` may change mutable payloads.
struct TagRecorder final : Handler {
    std::vector<int> tags;
    std::function<void(const Event&)> hook;
    std::optional<fs::path> natives_dir;

    void on_event(const Event& e) override {
        const int tag = event_tag(e);
        if (!(tag == 29 && !tags.empty() && tags.back() == 29)) tags.push_back(tag);
        if (const auto* done = std::get_if<BinariesExtracted>(&e)) natives_dir = done->dir;
        if (hook) hook(e);
    }
};

// What a run of the installed game printed and how it ended.
struct GameRun {
    std::vector<std::string> lines;
    int code = -1;
    bool has(std::string_view line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::string text() const {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
};

// The command of the launch description, spawned directly in the game directory.
inline GameRun run_game(const Game& game) {
    platform::Command command;
    command.program = game.jvm_file;
    command.args = game.jvm_args;
    command.args.push_back(game.main_class);
    command.args.insert(command.args.end(), game.game_args.begin(), game.game_args.end());
    command.working_dir = game.mc_dir;
    command.stdout_mode = platform::Stdio::pipe;
    command.stdin_mode = platform::Stdio::null;
    GameRun run;
    auto child = platform::Child::spawn(command);
    if (!child) {
        ADD_FAILURE() << "cannot start " << game.jvm_file;
        return run;
    }
    std::string out;
    if (!platform::read_to_end(child->stdout_pipe().get(), out)) ADD_FAILURE() << "cannot read the game's output";
    auto status = child->wait();
    if (status) run.code = status->code;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            run.lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) run.lines.push_back(line);
    return run;
}

// The suite's world, started once, with its request log.
class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = std::make_unique<test::TestWorld>(test::TestWorldOptions{.log_requests = true});
        world_->set_env();
        info_ = std::make_unique<json::Value>(parse_json(read_file(world_->dir() / "world.json")));
    }
    static void TearDownTestSuite() {
        info_.reset();
        world_.reset();
    }

    void SetUp() override {
        world_->reset();
        world_->clear_log();
        std::string tmpl = qls::test::temp_template("qls-install-test-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        scratch_ = tmpl;
        // A cache folder of its own, so no test sees another's cached runtime index.
        cache_.emplace("XDG_CACHE_HOME", (scratch_ / "cache").string());
    }
    void TearDown() override {
        cache_.reset();
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }

    fs::path main_dir() const { return scratch_ / "main"; }

    // An installer for `version` over this test's main directory, with the vendor's
    // runtimes only (the machine's own ones differ between hosts).
    Installer installer(std::string version) const {
        Installer i(std::move(version));
        i.set_main_dir(main_dir());
        i.jvm_policy = JvmPolicy::Mojang();
        return i;
    }

    static const json::Value& version_info(std::string_view id) { return at(*info_, {"versions", id}); }
    static const json::Value& info() { return *info_; }

    // The version document of `id` as the vendor serves it, placed into the versions
    // directory (no manifest is read here).
    void place_version(std::string_view id) const {
        const std::string rel = at(version_info(id), {"file"}).string();
        const fs::path target = main_dir() / "versions" / std::string(id) / (std::string(id) + ".json");
        fs::create_directories(target.parent_path());
        fs::copy_file(world_->dir() / rel, target, fs::copy_options::overwrite_existing);
    }
    // The inheriting version, which only the world's local folder holds.
    void place_child() const {
        const json::Value& child = at(*info_, {"child"});
        const std::string id = at(child, {"id"}).string();
        const fs::path target = main_dir() / "versions" / id / (id + ".json");
        fs::create_directories(target.parent_path());
        fs::copy_file(world_->dir() / at(child, {"file"}).string(), target, fs::copy_options::overwrite_existing);
    }
    // The placed document of `id`, parsed.
    json::Value placed_document(std::string_view id) const {
        return parse_json(read_file(main_dir() / "versions" / std::string(id) / (std::string(id) + ".json")));
    }

    // The Java executable of the vendor runtime `id` asks for, canonical.
    fs::path runtime_java(std::string_view id) const {
        const std::string component = at(version_info(id), {"java", "component"}).string();
        return fs::canonical(main_dir() / "jvm" / component / "bin" / "java");
    }
    // The request paths of the steps before the batch: the asset index of `id` and the
    // vendor runtime's index and file list.
    std::vector<std::string> pre_batch_paths(std::string_view id) const {
        const std::string component = at(version_info(id), {"java", "component"}).string();
        return {url_path(at(placed_document(id), {"assetIndex", "url"}).string()),
                "/" + std::string(runtime_index_path),
                url_path(at(info(), {"runtime", "components", component, "manifest"}).string())};
    }

    static constexpr std::string_view runtime_index_path =
        "v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

    // The paths requested since the log was last cleared.
    static std::vector<std::string> requested_paths() {
        std::vector<std::string> paths;
        for (const auto& line : world_->log_lines()) {
            json::Value record = parse_json(line);
            paths.push_back(at(record, {"path"}).string());
        }
        return paths;
    }

    static inline std::unique_ptr<test::TestWorld> world_;
    static inline std::unique_ptr<json::Value> info_;
    fs::path scratch_;
    std::optional<platform::test::ScopedEnv> cache_;  // put back before the folder goes
};

}  // namespace qls::base::e2e

#pragma once
// Helpers of the Mojang install tests against the local test world: a recorder of the
// events an install sends, a fresh main directory with its own download cache, the world's
// description (world.json) and the launch of an installed game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/game.hpp"
#include "json/json.hpp"
#include "moj/event.hpp"
#include "moj/installer.hpp"
#include "platform/child_process.hpp"
#include "platform/scratch.hpp"
#include "support/temp_path.hpp"
#include "support/world.hpp"

namespace qls::moj::test {

namespace fs = std::filesystem;

// Event tags in order (download progress left out) and the payloads the tests look at.
struct Recorder final : Handler {
    std::vector<int> tags;
    std::vector<std::pair<int, std::string>> versions;  // events 31-33 with their version
    std::vector<std::string> libraries;                 // as event 10 handed them on
    std::string proxy_host;
    int proxy_port = -1;

    void on_event(const Event& e) override {
        if (std::holds_alternative<base::DownloadProgress>(e)) return;
        const int tag = event_tag(e);
        tags.push_back(tag);
        if (const auto* v = std::get_if<InvalidatedVersion>(&e)) versions.emplace_back(tag, v->version);
        if (const auto* v = std::get_if<FetchVersion>(&e)) versions.emplace_back(tag, v->version);
        if (const auto* v = std::get_if<FetchedVersion>(&e)) versions.emplace_back(tag, v->version);
        if (const auto* f = std::get_if<base::FilterLibraries>(&e))
            for (const auto& l : f->libraries) libraries.push_back(l.gav.text());
        if (const auto* p = std::get_if<FixedLegacyProxy>(&e)) {
            proxy_host = std::string(p->host);
            proxy_port = p->port;
        }
    }

    bool saw(int tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A main directory and a download cache of its own, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string tmpl = qls::test::temp_template("qls-moj-e2e-XXXXXX");
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl;
        cache_.emplace("XDG_CACHE_HOME", (dir_ / "cache").string());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path main() const { return dir_ / "main"; }

    // An installer for `root` in this main directory, for the offline player "Steve".
    Installer installer(Root root) const {
        Installer i(std::move(root));
        i.base.set_main_dir(main());
        i.set_auth_offline_username("Steve");
        return i;
    }

private:
    fs::path dir_;
    std::optional<platform::test::ScopedEnv> cache_;  // put back before the folder goes
};

// A member of a JSON object (a null value when absent).
inline const json::Value& member(const json::Value& object, std::string_view key) {
    static const json::Value none;
    for (const json::Member& m : object.object())
        if (m.key == key) return m.value;
    return none;
}

inline json::Value world_description(const qls::test::TestWorld& world) {
    auto doc = json::from_text<json::Value>(read_file(world.dir() / "world.json"));
    EXPECT_TRUE(doc);
    return doc ? std::move(*doc) : json::Value();
}

struct GameRun {
    platform::ExitStatus status;
    std::string out;
    bool checks_ok() const { return out.find("\nchecks: ok\n") != std::string::npos; }
    bool has_line(std::string_view line) const {
        return out.find("\n" + std::string(line) + "\n") != std::string::npos;
    }
};

// Runs the installed game as its description says and waits for it.
inline GameRun run_game(const base::Game& game) {
    platform::Command cmd;
    cmd.program = game.jvm_file;
    cmd.args = game.jvm_args;
    cmd.args.push_back(game.main_class);
    cmd.args.insert(cmd.args.end(), game.game_args.begin(), game.game_args.end());
    cmd.working_dir = game.mc_dir;
    auto run = platform::run_captured(std::move(cmd));
    EXPECT_TRUE(run) << (run ? "" : run.error().display());
    if (!run) return {};
    return {run->status, "\n" + run->out};
}

// What an install failure was, for assertion messages.
inline std::string describe(const Error& e) {
    if (const auto* l = e.get_if<LwjglFixNotFound>()) return "LwjglFixNotFound " + l->version;
    const base::Error& b = *e.get_if<base::Error>();
    if (const auto* i = b.get_if<base::Internal>()) return "Internal " + i->origin + ": " + i->error.display();
    if (const auto* v = b.get_if<base::VersionNotFound>()) return "VersionNotFound " + v->version;
    if (const auto* d = b.get_if<base::Download>()) {
        std::string s = "Download";
        for (std::size_t i : d->batch.errors) s += " " + std::get<download::EntryError>(d->batch.entries[i]).core.url;
        return s;
    }
    return "base error #" + std::to_string(b.value.index());
}

}  // namespace qls::moj::test

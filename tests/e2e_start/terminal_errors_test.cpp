// Errors on a real terminal: the program runs on a pseudo-terminal with a fresh cache, and
// every error line starts a line of its own instead of inheriting the progress suffix of the
// download before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "start_support.hpp"

namespace qls::e2e {
namespace {

// Runs the program with standard output on a pseudo-terminal in raw mode (no "\r\n"
// translation) and returns what it drew there once it has exited.
std::string run_on_terminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "<no pseudo-terminal>";
    const std::string slave_name = ::ptsname(master);
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    std::vector<std::string> colourless = env;
    colourless.emplace_back("NO_COLOR=1");
    const SpawnVectors spawn(args, colourless);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, master);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, spawn.argv()[0], &fa, nullptr, spawn.argv(), spawn.envp());
    posix_spawn_file_actions_destroy(&fa);
    ::close(slave);
    std::string out;
    if (spawned == 0) {
        // The master reads until every holder of the terminal has closed it (EIO).
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        ::waitpid(pid, nullptr, 0);
    }
    ::close(master);
    return out;
}

class TerminalErrors : public WorldRun {
protected:
    void SetUp() override { world_->reset(); }
    void TearDown() override { world_->reset(); }

    // Serves `body` in place of the document at `path` (no validators, so nothing answers 304).
    static void serve(const std::string& path, const std::string& body) {
        auto text = json::to_string(body);
        ASSERT_TRUE(text);
        world_->faults(R"({"path": ")" + path + R"(", "no_validators": true, "body": )" + *text + "}");
    }
    static std::string fabric_stable_game() {
        auto doc = json::from_text<json::Value>(slurp(world_->dir() / "world.json"));
        if (!doc) return {};
        for (const json::Member& kind : doc->object())
            if (kind.key == "fabric_family")
                for (const json::Member& loader : kind.value.object())
                    if (loader.key == "fabric")
                        for (const json::Member& m : loader.value.object())
                            if (m.key == "stable_game") return m.value.string();
        return {};
    }
};

// The error line `text` is drawn as a line of its own: it starts after a line feed with a
// fresh cursor save (at any indentation), never over the open line, and carries no suffix.
void expect_fresh_error_line(const std::string& drawn, const std::string& text) {
    const std::size_t at = drawn.find("[ ERRO ] " + text);
    ASSERT_NE(at, std::string::npos) << drawn;
    const std::size_t begin = drawn.rfind('\n', at) + 1;  // 0 when it is the first line
    const std::string lead = drawn.substr(begin, at - begin);
    EXPECT_TRUE(lead.starts_with("\x1b[s") && lead.find_first_not_of(' ', 3) == std::string::npos)
        << text << " drawn after " << ::testing::PrintToString(lead);
    const std::size_t end = drawn.find('\n', at);
    EXPECT_EQ(drawn.substr(at, end - at).find(" -- "), std::string::npos) << drawn;
}

TEST_F(TerminalErrors, ErrorLinesNeverInheritTheProgressSuffix) {
    const std::string game = fabric_stable_game();
    ASSERT_FALSE(game.empty());
    const std::string index_path = "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> fault;
        std::string error;  // the start of the error line
    } cases[] = {
        {"loader version unknown", {"start", "--dry", "fabric:" + game + ":9.9.9"}, [] {},
         "Fabric loader has no version 9.9.9 for game version " + game},
        {"runtime index without this platform",
         {"start", "--dry", "--jvm-policy", "mojang", world_->value("QLS_WORLD_RELEASE")},
         [&] {
             std::string index = world_->served(index_path.substr(1));
             const std::string key = "\"linux\": {";
             ASSERT_NE(index.find(key), std::string::npos);
             serve(index_path, index.replace(index.find(key), key.size(), "\"linux-arm64\": {"));
         },
         "No compatible JVM found for the game version, which requires major version "},
        {"version manifest not JSON", {"search"}, [] { serve("/mc/game/version_manifest_v2.json", "x"); },
         "The following error(s) originates from:"},
        {"installer not a ZIP archive", {"start", "--dry", "forge::27.1-61.0.10"},
         [] { world_->faults(R"({"pattern": "*/forge-27.1-61.0.10-installer.jar", "body": "plain bytes"})"); },
         "The following error(s) originates from:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world_->reset();
        fs::remove_all(scratch_ / "cache");
        fs::remove_all(main_);
        c.fault();
        const std::string drawn = run_on_terminal(args(c.args, false), env());
        expect_fresh_error_line(drawn, c.error);
    }
}

}  // namespace
}  // namespace qls::e2e

// Errors on a real terminal: the program runs on a pseudo-terminal with a fresh cache, and
// every error line starts a line of its own instead of inheriting the progress suffix of the
// download before it. Texts of documents are shown there, never obeyed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "start_support.hpp"
#include "terminal_run.hpp"

namespace qls::e2e {
namespace {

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

TEST_F(TerminalErrors, AVersionIdCannotDriveTheTerminalInSearch) {
    const struct {
        const char* what;
        std::string id;     // as JSON text
        std::string shown;  // as drawn
    } cases[] = {
        // Sets the window title, clears the screen and draws a line of its own.
        {"control characters", R"(\u001b]2;owned\u0007\u001b[2J\r\nfake line)",
         "\\x1b]2;owned\\x07\\x1b[2J\\x0d\\x0afake line"},
        // Reverses what follows it on the line, so the id would read as another.
        {"bidirectional controls", R"(1.21\u202e3.1\u2066x\u2069)", "1.21\\u{202e}3.1\\u{2066}x\\u{2069}"},
    };
    const std::string path = "/mc/game/version_manifest_v2.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world_->reset();
        std::string manifest = world_->served(path.substr(1));
        const std::string id = "\"id\": \"" + world_->value("QLS_WORLD_RELEASE") + "\"";
        ASSERT_NE(manifest.find(id), std::string::npos);
        serve(path, manifest.replace(manifest.find(id), id.size(), "\"id\": \"" + c.id + "\""));
        const std::string drawn = run_on_terminal(args({"search"}, false), env());
        EXPECT_EQ(foreign_controls(drawn), "") << drawn;
        EXPECT_TRUE(has(drawn, c.shown)) << drawn;
    }
}

}  // namespace
}  // namespace qls::e2e

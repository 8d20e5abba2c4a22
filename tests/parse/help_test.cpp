/*
 * Checks the help output in two ways. Most tests run a full command line through CliRun with a
 * help flag and search the returned text for option names, annotations, order and line length. The
 * others call the text helpers directly: the long help of the application id option, the width
 * clamp and the word wrapper. Sentences that may be split across lines are searched after the
 * wrapping is undone, while layout checks use the raw text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli_parse_fixture.hpp"
#include "parse/definition.hpp"
#include "parse/help.hpp"

namespace {

using qls_test::CliRun;

// A help request comes back from the run as an error value with code 0, and its text is the help
// itself. EXPECT_FALSE does not stop the function, so the early return keeps error() from being
// read on a run that succeeded; the caller then gets an empty string.
std::string help_text(std::vector<std::string> args, std::size_t width = 100) {
    auto r = CliRun{std::move(args), {}, width}.run();
    EXPECT_FALSE(r);
    if (r) return {};
    EXPECT_EQ(r.error().code, 0);
    return r.error().text;
}

// Positions of each needle, which must all be present.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& needles) {
    std::vector<std::size_t> out;
    for (const auto& n : needles) {
        std::size_t p = text.find(n);
        EXPECT_NE(p, std::string::npos) << "missing: " << n;
        // A needle that is missing still adds npos, so out[i] keeps belonging to needles[i] and
        // callers can index both lists together.
        out.push_back(p);
    }
    return out;
}

TEST(Help, StartListsOptionsInDisplayOrder) {
    // The leading spaces tie each needle to the start of an option entry rather than to a mention
    // after a single space in a sentence. The value names matter too: "--fetch-exclude <VERSION>"
    // cannot match "--fetch-exclude-all", nor can "--join-server <HOST>" match the port option.
    const std::vector<std::string> order = {
        "      --main-dir <PATH>", "      --mc-dir <PATH>", "      --bin-dir <PATH>",
        "      --msa-azure-app-id <APP_ID>", "      --msa-db-file <PATH>", "      --output <OUTPUT>", "  -v...",
        "      --dry", "      --demo", "      --disable-chat", "      --disable-multiplayer",
        "      --join-realms <ID>", "      --join-server <HOST>", "      --join-server-port <PORT>",
        "      --join-world <WORLD_NAME>", "      --resolution <RESOLUTION>", "      --fix-lwjgl <VERSION>",
        "      --no-fix-broken-authlib", "      --no-fix-legacy-merge-sort", "      --no-fix-legacy-proxy",
        "      --no-fix-legacy-quick-play", "      --no-fix-legacy-resolution", "      --fetch-exclude <VERSION>",
        "      --fetch-exclude-all", "      --exclude-lib <FILTER>", "      --include-class <PATH>",
        "      --include-natives <PATH>", "      --jvm <PATH>", "      --jvm-arg <ARG>", "      --jvm-policy <POLICY>",
        "  -i, --uuid <UUID>", "  -u, --username <NAME>", "  -a, --auth", "  -h, --help"};
    for (bool long_form : {false, true}) {
        std::string text = help_text({"start", long_form ? "--help" : "-h"});
        auto pos = positions(text, order);
        // Comparing each position with the one before it is enough to prove the whole order, and a
        // failure names the exact pair that is swapped.
        for (std::size_t i = 1; i < pos.size(); ++i)
            EXPECT_LT(pos[i - 1], pos[i]) << order[i - 1] << " before " << order[i] << " (long " << long_form << ")";
        EXPECT_LT(text.find("Arguments:\n  [VERSION]"), text.find("Options:"));
        EXPECT_EQ(text.find("--version"), std::string::npos) << "only the top level has -V";
    }
}

// Undoes wrapping: each line feed followed by indentation becomes one space.
std::string unwrapped(const std::string& text) {
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The inner loop stops on the last space and the outer ++i steps past it, so "aaa\n  bbb"
        // becomes "aaa bbb". A line feed followed by another line feed is kept, so paragraphs
        // separated by a blank line do not run together.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ') {
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            joined += ' ';
        } else {
            joined += text[i];
        }
    }
    return joined;
}

TEST(Help, ShortAndLongTexts) {
    // The short text is unwrapped once because every check on it looks for a phrase. The long text
    // stays raw, since the last check of this test depends on its line feeds and indentation.
    std::string brief = unwrapped(help_text({"start", "-h"}));
    std::string full = help_text({"start", "--help"});
    // -h: short helps only, with the annotations in the same paragraph.
    EXPECT_NE(brief.find("Only ensures that the game is installed but don't launch the game"), std::string::npos);
    // This sentence belongs to the long help, which the loop below expects to find. Searching the
    // unwrapped text means a line break inside the phrase cannot make it look absent.
    EXPECT_EQ(brief.find("This can be used to debug installation paths"), std::string::npos);
    EXPECT_NE(brief.find("[default: system-then-mojang]"), std::string::npos);
    EXPECT_NE(brief.find("[possible values: system, mojang, system-then-mojang, mojang-then-system]"), std::string::npos);
    EXPECT_NE(brief.find("[env: QLS_MC_DIR]"), std::string::npos);
    EXPECT_NE(brief.find("Print help (see more with '--help')"), std::string::npos);
    // --help: every paragraph, possible values with their helps, defaults and variables.
    for (const char* text : {
             "This can be used to debug installation paths while using verbose output.",
             "When unspecified, this argument is equal to the '--main-dir' path.",
             "- system-then-mojang: The installer search system and then mojang as a fallback",
             "- human: Human readable output, it depends on the actual command being used and is not guaranteed",
             "[env: QLS_BIN_DIR]",
             "[default: 25565]",
             "The implementation is currently using `betacraft.uk` proxies, this is enabled by default.",
             "\"Quick Play\" feature nor the legacy game's `--server` argument.",
             "IT MEANS that you must first login into your account using the 'quillstone auth login' command",
         }) {
        EXPECT_NE(unwrapped(full).find(text), std::string::npos) << text;
    }
    EXPECT_NE(full.find("  -h, --help\n          Print help\n"), std::string::npos);
}

// The application id's help tells the truth about the build: with an id built in it is the
// hidden default; without one, nothing is used unless the option or its variable gives an id.
TEST(Help, AppIdHelpSaysWhetherAnIdIsBuiltIn) {
    // Both variants must begin with this same text; only the ending depends on the id passed in.
    const std::string first =
        "Change the default Azure application ID used by the launcher.\n\nThe Azure application ID is used for "
        "interacting with the Microsoft authentication API used for authentication of Minecraft accounts. ";
    // Full equality also proves that the id passed in is not printed in the help.
    EXPECT_EQ(qls::parse::msa_azure_app_id_long_help("00000000-0000-0000-0000-000000000001"),
              first + "When not specified, the default (and hidden) launcher's application ID is used.");
    const std::string none = qls::parse::msa_azure_app_id_long_help("");
    EXPECT_TRUE(none.starts_with(first)) << none;
    EXPECT_EQ(none.find("hidden"), std::string::npos) << none;
    for (const char* text : {"no application ID built in", "--msa-azure-app-id", "QLS_MSA_AZURE_APP_ID"})
        EXPECT_NE(none.find(text), std::string::npos) << text << " in " << none;
}

TEST(Help, SearchHidesTheLimitDefault) {
    std::string text = help_text({"search", "-h"});
    // The number is 2^64 - 1, the largest 64-bit unsigned value. It must not show up as a default,
    // while the ordinary default checked next stays visible.
    EXPECT_EQ(text.find("18446744073709551615"), std::string::npos);
    EXPECT_NE(text.find("[default: mojang]"), std::string::npos);
    EXPECT_NE(text.find("Arguments:\n  [FILTER]..."), std::string::npos);
}

TEST(Help, TopLevelHidesGen) {
    std::string text = help_text({"--help"});
    // Names are padded to a common column: "start" takes three spaces, "search" two and "auth"
    // four, so each description begins eight characters after the start of the name.
    EXPECT_NE(text.find("  start   Start the game\n"), std::string::npos);
    EXPECT_NE(text.find("  search  Search for versions\n"), std::string::npos);
    EXPECT_NE(text.find("  auth    Manage the authentication sessions\n"), std::string::npos);
    // This searches the whole text, so any word containing "gen" in a top-level description would
    // fail here too, not only a listed command.
    EXPECT_EQ(text.find("gen"), std::string::npos);
    EXPECT_NE(text.find("-V, --version"), std::string::npos);
}

TEST(Help, WrapsToTheWidth) {
    for (std::size_t width : {40, 60, 100, 140}) {
        for (const char* flag : {"-h", "--help"}) {
            std::string text = help_text({"start", flag}, width);
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line)) {
                // Lines within the width pass, and the usage line is exempt from the limit.
                if (line.size() <= width || line.starts_with("Usage: ")) continue;
                // Only a single word that cannot be broken may stick out.
                std::string trimmed = line.substr(line.find_first_not_of(' '));
                EXPECT_EQ(trimmed.find(' '), std::string::npos) << width << ": " << line;
            }
        }
    }
    // Shows that the width given to the run really changes the output.
    EXPECT_NE(help_text({"start", "-h"}, 40), help_text({"start", "-h"}, 100));
}

TEST(Help, WidthIsCappedAt140) {
    EXPECT_EQ(qls::parse::clamp_width(300), 140u);
    EXPECT_EQ(qls::parse::clamp_width(80), 80u);
}

TEST(Help, WrapKeepsWordsWhole) {
    // The second argument is the indentation of continuation lines and the third the width. "aaa
    // bbb" takes 7 characters and adding " ccc" would make 11, over 9, so "ccc" moves to a new
    // line behind two spaces. The first line gets no indentation.
    EXPECT_EQ(qls::parse::wrap("aaa bbb ccc", 2, 9), "aaa bbb\n  ccc");
    // The first word has 21 characters against a width of 5; it is left whole and the break comes
    // after it.
    EXPECT_EQ(qls::parse::wrap("averyveryverylongword x", 0, 5), "averyveryverylongword\nx");
    EXPECT_EQ(qls::parse::wrap("", 4, 10), "");
}

}  // namespace

/*
 * Runs the man page generator over the real command definition and checks the files it leaves in a
 * temporary directory. Each fixture test gets a fresh directory, calls gen_man on a newly
 * completed command tree and reads pages back by name. One table of page names serves both the
 * listing test and the groff test, so a new visible command has to be added there. The correction
 * of environment notes is also tested by itself on plain text. The last tests cover a second run
 * over existing pages and failures to create a page.
 */
#include "gen/man.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "parse/definition.hpp"
#include "support/temp_path.hpp"

namespace {

namespace fs = std::filesystem;
using qls::parse::Command;

// A command's page follows those of its subcommands, so quillstone-auth.1 comes after the auth-*
// pages and quillstone.1 is last. The listing test sorts a copy first and does not depend on this
// order.
const std::vector<std::string> pages = {
    "quillstone-start.1",       "quillstone-search.1",      "quillstone-auth-login.1", "quillstone-auth-list.1",
    "quillstone-auth-refresh.1", "quillstone-auth-forget.1", "quillstone-auth.1",       "quillstone.1"};

Command definition() {
    Command root = qls::parse::cli_command();
    // The tree is completed under the root's own name before it is handed to the generator.
    qls::parse::complete(root, root.name);
    return root;
}

class ManPages : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = qls::test::temp_template("qls-man-XXXXXX");
        // mkdtemp replaces the X characters in the buffer itself, so it needs a writable string,
        // and the real name is known only after the call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const std::string& name) {
        // A page that can't be opened reads as empty text, which then fails the callers' checks on
        // its beginning.
        std::ifstream in(dir_ / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

TEST_F(ManPages, WritesOnePagePerVisibleCommand) {
    ASSERT_TRUE(qls::gen::gen_man(definition(), dir_));
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> want = pages;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);

    std::string start = read("quillstone-start.1");
    // The dash in the name is written as \- in the roff source, so searches for command names in a
    // page need the escaped form.
    EXPECT_TRUE(start.starts_with(".TH quillstone\\-start 1 \"\" \"start \" \"\"\n")) << start.substr(0, 80);
    EXPECT_NE(start.find("\\fBquillstone start\\fR [\\fIOPTIONS\\fR] [\\fIVERSION\\fR]"), std::string::npos);
    std::string top = read("quillstone.1");
    EXPECT_TRUE(top.starts_with(".TH quillstone 1 \"\" \"quillstone 5.0.6\" \"\"\n"));
    EXPECT_NE(top.find("quillstone\\-auth(1)"), std::string::npos);
    EXPECT_EQ(top.find("gen"), std::string::npos) << "gen is hidden";
}

TEST_F(ManPages, EnvironmentNotesOpenOnTheirOwnLine) {
    ASSERT_TRUE(qls::gen::gen_man(definition(), dir_));
    std::string start = read("quillstone-start.1");
    for (const char* var : {"QLS_MAIN_DIR", "QLS_MC_DIR", "QLS_BIN_DIR", "QLS_VERBOSE"}) {
        // The leading line break is the point of the check: roff takes .RS as a request only at
        // the start of a line and would otherwise print it as text.
        std::string note = "\n.RS\nMay also be specified with the \\fB" + std::string(var) + "\\fR environment variable.";
        EXPECT_NE(start.find(note), std::string::npos) << var;
    }
}

// A line break goes in before an .RS that is glued to preceding text, as in "text.RS". The one
// already on its own line stays untouched, and a note cut off at the end of the text is corrected
// too. The second call shows that corrected text does not change again.
TEST(ManText, EnvNoteCorrectionPutsRsAtLineStart) {
    std::string text = "text.RS\nMay also be specified with the X.\n.RS\nMay also be specified with the Y.\nend.RS\nMay also be specified with the";
    qls::gen::fix_env_notes(text);
    EXPECT_EQ(text, "text\n.RS\nMay also be specified with the X.\n.RS\nMay also be specified with the Y.\nend\n.RS\nMay also be specified with the");
    std::string again = text;
    qls::gen::fix_env_notes(again);
    EXPECT_EQ(again, text);
}

TEST_F(ManPages, GroffRendersEveryPageWithoutWarnings) {
    ASSERT_TRUE(qls::gen::gen_man(definition(), dir_));
    for (const auto& page : pages) {
        // The order of the redirections matters: standard error goes to the pipe first, then
        // standard output is discarded. The other way round, both would be discarded and no
        // warning would be seen.
        std::string cmd = "groff -man -Tutf8 -ww '" + (dir_ / page).string() + "' 2>&1 >/dev/null";
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        std::array<char, 512> buf;
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
        int status = ::pclose(p);
        // A zero status also requires that the shell found groff, so the test fails where it is
        // not installed.
        EXPECT_EQ(status, 0) << page;
        EXPECT_EQ(out, "") << page;
    }
}

TEST_F(ManPages, SecondRunReplacesPages) {
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before the generator runs.
    std::ofstream(dir_ / "quillstone-start.1") << "stale content that is longer than nothing at all\n";
    ASSERT_TRUE(qls::gen::gen_man(definition(), dir_));
    ASSERT_TRUE(qls::gen::gen_man(definition(), dir_));
    EXPECT_TRUE(read("quillstone-start.1").starts_with(".TH "));
    EXPECT_EQ(read("quillstone-start.1").find("stale"), std::string::npos);
}

TEST_F(ManPages, MissingDirectoryIsNotFoundAndWritesNothing) {
    auto r = qls::gen::gen_man(definition(), dir_ / "missing");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), qls::ErrorKind::io);
    EXPECT_EQ(r.error().io_kind(), qls::IoKind::not_found);
    // The generator must not create the output directory itself.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(ManPages, FirstFailureStopsTheWalk) {
    // A directory in the place of the second page makes its creation fail.
    fs::create_directory(dir_ / "quillstone-search.1");
    auto r = qls::gen::gen_man(definition(), dir_);
    ASSERT_FALSE(r);
    // Pages written before the failure stay in place; those due after it are never started,
    // including the root page, which comes last.
    EXPECT_TRUE(fs::exists(dir_ / "quillstone-start.1"));
    EXPECT_FALSE(fs::exists(dir_ / "quillstone-auth-login.1"));
    EXPECT_FALSE(fs::exists(dir_ / "quillstone.1"));
}

}  // namespace

// Runs the built program: exit codes and streams of help, version, errors and gen man.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_path.hpp"

namespace {

namespace fs = std::filesystem;

// `code` stays -1 unless the shell that ran the command exited normally, so no expected exit code
// can match a run that ended otherwise.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, the same as an empty file. Binary mode and
// the byte count passed to append keep every byte, including zero bytes.
std::string slurp(const fs::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        std::array<char, 4096> buf;
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), f)) s.append(buf.data(), n);
        std::fclose(f);
    }
    return s;
}

// `env` is a prefix of assignments for env(1); QLS_ variables of the caller are cleared.
Result run(const std::string& args, const std::string& env = "") {
    // The process id keeps test processes running side by side from sharing these files. Within
    // one process each run uses the same two names, so runs must follow one another.
    fs::path out = fs::temp_directory_path() / ("qls-e2e-out-" + std::to_string(::getpid()));
    fs::path err = fs::temp_directory_path() / ("qls-e2e-err-" + std::to_string(::getpid()));
    // The -u options come before `env`, so a case can set again what was just cleared, as
    // QLS_OUTPUT=machine does. The shell splits `args` at spaces, which lets one string carry
    // several arguments.
    std::string cmd = "env -u QLS_VERBOSE -u QLS_OUTPUT -u QLS_MAIN_DIR -u QLS_MSA_DB_FILE -u QLS_MSA_AZURE_APP_ID " +
                      env + " " + QLS_PROGRAM + " " + args + " >" + out.string() + " 2>" + err.string();
    // system() waits for the command to end, so both files are complete when they are read below.
    int status = std::system(cmd.c_str());
    Result r;
    // The wait status packs more than the exit code; WEXITSTATUS has a meaning only when WIFEXITED
    // holds.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

TEST(Program, VersionForms) {
    Result shortv = run("-V");
    EXPECT_EQ(shortv.code, 0);
    // The short form is compared whole. For the long form only the version line and the labels are
    // fixed, since the values after them depend on the build.
    EXPECT_EQ(shortv.out, "quillstone 5.0.6\n");
    Result longv = run("--version");
    EXPECT_EQ(longv.code, 0);
    EXPECT_TRUE(longv.out.starts_with("quillstone 5.0.6\ncommit: ")) << longv.out;
    // The leading newline in the fragment demands that the label starts a line of its own.
    EXPECT_NE(longv.out.find("\ntarget: "), std::string::npos);
    EXPECT_NE(longv.out.find("\nplatform: "), std::string::npos);
}

TEST(Program, ExitCodesAndStreams) {
    struct Case {
        std::string args;
        std::string env;
        int code;
        bool on_stdout;
        std::string fragment;
    };
    for (const Case& c : {
             Case{"", "", 2, false, "Usage: quillstone [OPTIONS] <COMMAND>"},
             Case{"", "QLS_OUTPUT=machine", 2, false, "error: a subcommand is required"},
             Case{"start --help", "", 0, true, "Start the game.\n\n"},
             Case{"-h", "", 0, true, "Commands:"},
             Case{"auth", "", 2, false, "Usage: quillstone auth [OPTIONS] <COMMAND>"},
             Case{"--output Machine start", "", 2, false, "[possible values: human, machine]"},
             Case{"start", "QLS_VERBOSE=300", 2, false, "QLS_VERBOSE"},
             // A bad address is refused up front, not at the first download.
             Case{"start", "QLS_META_URL=notaurl QLS_MAIN_DIR=/nonexistent-qls", 2, false,
                  "error: invalid value 'notaurl' for the environment variable QLS_META_URL: an http:// or https://"},
             Case{"search --limit 18446744073709551616", "", 2, false, "number too large to fit in target type"},
             // Loader versions that cannot be read fail before any request.
             Case{"start forge::1.20", "QLS_MAIN_DIR=/nonexistent-qls", 1, true,
                  "[ ERRO ] Forge loader has no installer for 1.20"},
             Case{"--output machine start neoforge::0.25w14craftmine.3-beta", "QLS_MAIN_DIR=/nonexistent-qls", 1, true,
                  "error_neoforge_installer_not_found\t0.25w14craftmine.3-beta\n"},
             Case{"--output machine start -a 1.21", "QLS_MAIN_DIR=/nonexistent-qls", 1, true,
                  "error_missing_auth_uuid_or_username\n"},
             Case{"--output machine search -k local", "QLS_MAIN_DIR=/nonexistent-qls", 1, true,
                  "error_search_local\t/nonexistent-qls/versions\n"},
             Case{"--output machine auth list", "QLS_MAIN_DIR=/nonexistent-qls", 0, true, "row\tusername\tuuid\nsep\n"},
         }) {
        Result r = run(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << c.args;
        const std::string& stream = c.on_stdout ? r.out : r.err;
        const std::string& other = c.on_stdout ? r.err : r.out;
        EXPECT_NE(stream.find(c.fragment), std::string::npos) << c.args << "\n" << stream;
        EXPECT_EQ(other, "") << c.args;
    }
}

TEST(Program, UsageNamesTheProgramFile) {
    fs::path link = fs::temp_directory_path() / ("qls-renamed-" + std::to_string(::getpid()));
    // create_symlink throws when the name already exists, so a link left by an earlier process
    // with the same id must go first.
    fs::remove(link);
    fs::create_symlink(QLS_PROGRAM, link);
    // popen hands over only the command's stdout; 2>&1 adds the usage error, which goes to stderr.
    std::string cmd = link.string() + " start --bogus 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 1024> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    // The pipe is read to its end before it is closed; closing earlier could stop the program with
    // SIGPIPE and change its status.
    int status = ::pclose(p);
    fs::remove(link);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The expected name is that of the link, not of the file it points to, so the usage line must
    // follow the path the program was started by.
    EXPECT_NE(out.find("Usage: " + link.filename().string() + " start [OPTIONS] [VERSION]"), std::string::npos) << out;
}

TEST(Program, NarrowColumnsWrapHelp) {
    Result wide = run("start -h", "COLUMNS=140");
    Result narrow = run("start -h", "COLUMNS=50");
    EXPECT_EQ(wide.code, 0);
    // Walks the output line by line: a newline at 40 with `start` at 0 gives a line of 40 bytes,
    // and the next one starts at 41. Usage lines are left out of the measure, so they may be
    // longer than the columns.
    std::size_t longest = 0, start = 0;
    while (start < narrow.out.size()) {
        std::size_t nl = narrow.out.find('\n', start);
        std::string line = narrow.out.substr(start, nl - start);
        if (!line.starts_with("Usage:")) longest = std::max(longest, line.size());
        start = nl + 1;
    }
    EXPECT_LE(longest, 50u);
    // Without this, help whose lines are short anyway would pass even if COLUMNS had no effect.
    EXPECT_NE(wide.out, narrow.out);
}

TEST(Program, GenManWritesPagesOrReportsTheMissingDirectory) {
    // mkdtemp replaces the six X in place, so the template must be a writable string, and `dir`
    // may be taken from it only after the call.
    std::string tmpl = qls::test::temp_template("qls-e2e-man-XXXXXX");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    fs::path dir = tmpl;
    // The pages' directory is also the main directory: no legacy files there.
    const std::string main_dir = "QLS_MAIN_DIR=" + dir.string();
    Result ok = run("--output machine gen man " + dir.string(), main_dir);
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, "gen_man_dir\t" + dir.string() + "\ngen_man_success\t" + dir.string() + "\n");
    EXPECT_TRUE(fs::exists(dir / "quillstone.1"));
    // A nested command's page joins the command names with hyphens.
    EXPECT_TRUE(fs::exists(dir / "quillstone-auth-forget.1"));

    // Nothing creates `nope`. The directory line still comes first, so the output is compared
    // whole to fix the order: directory, then error.
    Result missing = run("--output machine gen man " + (dir / "nope").string(), main_dir);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "gen_man_dir\t" + (dir / "nope").string() + "\nerror_io\tnot_found\n");
    fs::remove_all(dir);
}

}  // namespace

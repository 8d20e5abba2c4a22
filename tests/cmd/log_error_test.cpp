/*
 * Checks the exact bytes that error logging writes for an AnyError and its chain of causes. The
 * main test walks a table: each row builds an error, logs it into a fresh capture once per output
 * mode, and compares the captured bytes with that mode's expected text. Machine mode gives one
 * tab-separated record per error in the chain, while human mode gives a tagged line followed by
 * indented continuation lines. Two smaller tests cover an error logged after a pending line, and
 * the entry made from plain text alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "cmd/log_error.hpp"

namespace qls::cmd {
namespace {

using output::LogLevel;
using output::Mode;
using testing::CliCapture;

// The error is stored as a factory because the loop needs it twice, once per mode, and each run
// then starts from a newly built chain. The two flags go to log_error unchanged. Both expected
// strings hold everything the capture receives, including the entry written first when after_entry
// is set.
struct Case {
    const char* name;
    std::function<AnyError()> error;
    bool prefixed;
    bool nested;
    std::string machine;
    std::string human;
    bool after_entry = false;  // follows an error entry, as the cause of a failed download does
};

// Built from the inside out: the HTTP error becomes the cause of the I/O error, which becomes the
// cause of the outer one. The log must come out in the opposite order of nesting, outermost first.
AnyError chain_of_two_causes() {
    return AnyError::other("failed to load the version")
        .with_cause(AnyError::io(IoKind::not_found, "No such file or directory (os error 2)")
                        .with_cause(AnyError::http("operation timed out", std::nullopt, "https://example.com/v.json")));
}

// Shared by the error and both expected outputs so that they can't drift apart. Its double quotes
// must reach both modes unescaped.
const std::string kPathText = "invalid type: string \"x\", expected u32 at line 3 column 9";

TEST(LogError, WritesEachKindInBothModes) {
    // The two modes carry different details. An HTTP record has the status and URL but not the
    // message, and the human line has only the message. A JSON record puts the message before the
    // path, and the human line puts the path first. Escaping differs too: for a, tab, b, line
    // feed, c the record spells both control characters as \t and \n, because raw ones would split
    // the field or the record, while the human line keeps the tab and shows the line feed as \x0a.
    const std::vector<Case> cases = {
        {"a chain of two causes gives three entries, the causes as continuation lines", chain_of_two_causes, false,
         false,
         "error_unknown\tfailed to load the version\nerror_io\tnot_found\nerror_http\turl:https://example.com/v.json\n",
         "\r[ ERRO ] Unknown error: failed to load the version\n"
         "\r         I/O error: No such file or directory (os error 2)\n"
         "\r         HTTP error: operation timed out\n"},
        {"an I/O kind outside the table is named by its text",
         [] { return AnyError::io(IoKind::other, "Exec format error (os error 8)"); }, false, false,
         "error_io\tunknown:Exec format error (os error 8)\n", "\r[ ERRO ] I/O error: Exec format error (os error 8)\n"},
        {"an HTTP error without status or URL is a bare record", [] { return AnyError::http("connection closed"); },
         false, false, "error_http\n", "\r[ ERRO ] HTTP error: connection closed\n"},
        {"an HTTP status has at least three digits and comes before the URL",
         [] { return AnyError::http("bad status", 99, "http://h/x"); }, false, false,
         "error_http\tstatus:099\turl:http://h/x\n", "\r[ ERRO ] HTTP error: bad status\n"},
        {"an HTTP status error without URL", [] { return AnyError::http("404 Not Found", 404); }, false, false,
         "error_http\tstatus:404\n", "\r[ ERRO ] HTTP error: 404 Not Found\n"},
        {"a JSON error without path ends with an empty field",
         [] { return AnyError::json("expected value at line 1 column 1"); }, false, false,
         "error_json\texpected value at line 1 column 1\t\n", "\r[ ERRO ] JSON error: expected value at line 1 column 1\n"},
        {"a JSON error with a path shows it and adds the At line",
         [] { return AnyError::json(kPathText, "libraries[2].downloads.artifact.size"); }, false, false,
         "error_json\t" + kPathText + "\tlibraries[2].downloads.artifact.size\n",
         "\r[ ERRO ] JSON error: libraries[2].downloads.artifact.size: " + kPathText +
             "\n\r         At libraries[2].downloads.artifact.size\n"},
        {"a ZIP error", [] { return AnyError::zip("invalid Zip archive: Could not find central directory end"); },
         false, false, "error_zip\tinvalid Zip archive: Could not find central directory end\n",
         "\r[ ERRO ] ZIP error: invalid Zip archive: Could not find central directory end\n"},
        {"anything else is unknown, its text escaped in both modes (a line feed draws no line of its own)",
         [] { return AnyError::other("a\tb\nc"); }, false, false, "error_unknown\ta\\tb\\nc\n",
         "\r[ ERRO ] Unknown error: a\tb\\x0ac\n"},
        {"prefixed and nested: three spaces after the continuation indentation",
         [] { return AnyError::io(IoKind::permission_denied, "Permission denied (os error 13)"); }, true, true,
         "error_download_entry\thttps://h/a.jar\nerror_io\tpermission_denied\n",
         "\r[ ERRO ] https://h/a.jar\n\r            I/O error: Permission denied (os error 13)\n", true},
        {"prefixed at top level keeps the error tag and prefixes the At line too",
         [] { return AnyError::json("bad", "id"); }, true, false, "error_json\tbad\tid\n",
         "\r[ ERRO ]    JSON error: id: bad\n\r            At id\n"},
        {"a prefixed chain prefixes every cause",
         [] { return AnyError::zip("corrupt").with_cause(AnyError::other("inner")); }, true, false,
         "error_zip\tcorrupt\nerror_unknown\tinner\n",
         "\r[ ERRO ]    ZIP error: corrupt\n\r            Unknown error: inner\n"},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            CliCapture cap(mode);
            // Writes the entry that a nested error continues. With nested set, log_error must not
            // open a tagged entry of its own: its first line starts with nine blanks, the width of
            // "[ ERRO ] ", and prefixed adds three more, so the text begins after twelve. The
            // argument of arg shows up in the record and that of line in the human text.
            if (c.after_entry)
                cap.cli.out.log("error_download_entry").arg("https://h/a.jar").line(LogLevel::Error, "https://h/a.jar");
            log_error(cap.cli, c.error(), c.prefixed, c.nested);
            EXPECT_EQ(cap.bytes(), mode == Mode::Machine ? c.machine : c.human)
                << c.name << (mode == Mode::Machine ? " (machine)" : " (human)");
        }
    }
}

// Output lines start with a carriage return, which moves the cursor back to the first column. The
// line feed expected after "Downloading" is what keeps the error from being drawn over the pending
// line.
TEST(LogError, KeepsAnOpenPendingLineVisible) {
    CliCapture cap(Mode::Human);
    cap.cli.out.log("download_resources").line(LogLevel::Pending, "Downloading").finish();
    log_error(cap.cli, AnyError::io(IoKind::timed_out, "timed out"), false, false);
    EXPECT_EQ(cap.bytes(), "\r[  ..  ] Downloading\n\r[ ERRO ] I/O error: timed out\n");
}

// The same text serves as the record's only argument and as the human message. The result has the
// form that AnyError::other gives without a cause, so readers of the records need no extra tag for
// this case.
TEST(LogError, GenericEntryForFailuresWithoutDetails) {
    CliCapture machine(Mode::Machine);
    log_generic_error(machine.cli, "the download ended without a failed entry");
    EXPECT_EQ(machine.bytes(), "error_unknown\tthe download ended without a failed entry\n");
    CliCapture human(Mode::Human);
    log_generic_error(human.cli, "the download ended without a failed entry");
    EXPECT_EQ(human.bytes(), "\r[ ERRO ] Unknown error: the download ended without a failed entry\n");
}

}  // namespace
}  // namespace qls::cmd

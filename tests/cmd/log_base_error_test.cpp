/*
 * Feeds a table of failures to log_base_error and compares the complete output, byte for byte, in
 * both modes: tab-separated records for machines, marked and indented lines for people. Small
 * helpers build download batches whose addresses and paths follow from the entry's index, so the
 * expected text can be worked out by hand. Two further tests cover an open progress line and a
 * batch whose list of failures contradicts its entries.
 */
#include "cmd/log_base_error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace qls::cmd {
namespace {

using download::BatchResult;
using download::EntryCore;
using download::EntryError;
using download::EntryErrorKind;
using output::LogLevel;
using output::Mode;
using testing::CliCapture;

// `error` is a function so that each mode gets a newly built failure. It may return a base::Error
// or a more specific type, since these convert to moj::Error.
struct Case {
    const char* name;
    std::function<moj::Error()> error;
    std::string machine;
    std::string human;
};

EntryCore core(int i) {
    const std::string n = std::to_string(i);
    return EntryCore{"https://h/" + n + ".jar", "libraries/" + n + ".jar"};
}

// Entries 0 to count-1; those listed in `failures` failed with their kind, in ascending order.
BatchResult batch(int count, std::vector<std::pair<int, EntryErrorKind>> failures) {
    // A batch holds its entries in order, and `errors` lists the positions of the failed ones.
    // With count 10 and failures at 3 and 7, ten entries are made and `errors` is {3, 7}.
    BatchResult result;
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        // Only the failure at `next` is compared, which is why the list must ascend without
        // duplicates. Given 7 before 3, entry 3 would pass as a success while 7 is awaited, and
        // the failure for 3 would never be used.
        if (next < failures.size() && failures[next].first == i) {
            result.entries.emplace_back(EntryError{core(i), std::move(failures[next].second)});
            result.errors.push_back(static_cast<std::size_t>(i));
            ++next;
        } else {
            result.entries.emplace_back(download::EntrySuccess{core(i), {}});
        }
    }
    return result;
}

moj::Error download_error(BatchResult result) { return base::Error{base::Download{std::move(result)}}; }

// These two texts show up in the human output alone; the machine records carry the address or the
// kind of I/O error instead.
const char kTimedOut[] = "connection closed before the body ended";
const char kReset[] = "Connection reset by peer (os error 104)";

TEST(LogBaseError, WritesEachFailureInBothModes) {
    // Machine records do not always carry what people are told: the missing JVM's major version
    // appears only in the human text. Human lines start with a carriage return here because the
    // capture is not a terminal, and follow-up lines are indented in place of the marker.
    const std::vector<Case> cases = {
        {"hierarchy loop", [] { return base::Error{base::HierarchyLoop{"1.0"}}; }, "error_hierarchy_loop\t1.0\n",
         "\r[ ERRO ] Version 1.0 appears twice in the hierarchy, causing an infinite hierarchy loop\n"},
        {"version not found", [] { return base::Error{base::VersionNotFound{"1.21"}}; },
         "error_version_not_found\t1.21\n", "\r[ ERRO ] Version 1.21 not found\n"},
        {"an empty root id is an empty field", [] { return base::Error{base::VersionNotFound{""}}; },
         "error_version_not_found\t\n", "\r[ ERRO ] Version  not found\n"},
        {"assets not found", [] { return base::Error{base::AssetsNotFound{"17"}}; }, "error_assets_not_found\t17\n",
         "\r[ ERRO ] Assets 17 not found although it is needed by the version\n"},
        {"client not found", [] { return base::Error{base::ClientNotFound{}}; }, "error_client_not_found\n",
         "\r[ ERRO ] Client JAR file not found and no download information is available\n"},
        {"library not found: the coordinate is for people only",
         [] { return base::Error{base::LibraryNotFound{*maven::Gav::parse("org.lwjgl:lwjgl:3.3.1:natives-linux")}}; },
         "error_library_not_found\n",
         "\r[ ERRO ] Library org.lwjgl:lwjgl:3.3.1:natives-linux not found and no download information is "
         "available\n"},
        {"no Java 8 adds the note on old runtimes", [] { return base::Error{base::JvmNotFound{8}}; },
         "error_jvm_not_found\n",
         "\r[ ERRO ] No compatible JVM found for the game version, which requires major version 8\n"
         "\r         You can enable verbose mode to learn more about potential JVM rejections\n"
         "\r         Note that JVM version 8 and prior versions are not compatible with other versions\n"},
        {"no Java 17 gives the verbose hint only", [] { return base::Error{base::JvmNotFound{17}}; },
         "error_jvm_not_found\n",
         "\r[ ERRO ] No compatible JVM found for the game version, which requires major version 17\n"
         "\r         You can enable verbose mode to learn more about potential JVM rejections\n"},
        {"main class not found", [] { return base::Error{base::MainClassNotFound{}}; }, "error_main_class_not_found\n",
         "\r[ ERRO ] No main class specified in version metadata\n"},
        {"a cancelled download gets the generic entry", [] { return base::Error{base::DownloadResourcesCancelled{}}; },
         "error_unknown\tthe download of the resources was cancelled\n",
         "\r[ ERRO ] Unknown error: the download of the resources was cancelled\n"},
        {"a batch without failed entry gets the generic entry", [] { return download_error(batch(3, {})); },
         "error_unknown\tthe download ended without a failed entry\n",
         "\r[ ERRO ] Unknown error: the download ended without a failed entry\n"},
        {"two failures of ten: a digest mismatch and an internal one with its causes",
         [] {
             // The header counts 2 failures out of 10 entries, then each failed entry follows in
             // order. The internal one is marked "any" for machines, followed by a record for each
             // link of its cause chain, outermost first: HTTP, then I/O.
             return download_error(batch(
                 10, {{3, EntryErrorKind::invalid_sha1()},
                      {7, EntryErrorKind::internal(AnyError::http(kTimedOut, std::nullopt, "https://h/7.jar")
                                                       .with_cause(AnyError::io(IoKind::connection_reset, kReset)))}}));
         },
         "error_download\t2\t10\n"
         "error_download_entry\thttps://h/3.jar\tlibraries/3.jar\tinvalid_sha1\n"
         "error_download_entry\thttps://h/7.jar\tlibraries/7.jar\tany\n"
         "error_http\turl:https://h/7.jar\n"
         "error_io\tconnection_reset\n",
         "\r[ ERRO ] Failed to download 2 out of 10 entries...\n"
         "\r[ ERRO ] https://h/3.jar\n"
         "\r         -> libraries/3.jar\n"
         "\r            Invalid SHA-1\n"
         "\r[ ERRO ] https://h/7.jar\n"
         "\r         -> libraries/7.jar\n"
         "\r            HTTP error: " +
             std::string(kTimedOut) + "\n\r            I/O error: " + kReset + "\n"},
        {"a single download answered with a status",
         [] {
             // A batch made from a single entry error counts as 1 out of 1. The status is a field
             // of its own for machines, 404 after invalid_status.
             return download_error(
                 BatchResult::from_entry_error(EntryError{core(0), EntryErrorKind::invalid_status(404)}));
         },
         "error_download\t1\t1\nerror_download_entry\thttps://h/0.jar\tlibraries/0.jar\tinvalid_status\t404\n",
         "\r[ ERRO ] Failed to download 1 out of 1 entries...\n"
         "\r[ ERRO ] https://h/0.jar\n"
         "\r         -> libraries/0.jar\n"
         "\r            Invalid status: 404\n"},
        {"a size mismatch",
         [] {
             // The failure is the second of two entries, so the output must name 1.jar and not
             // simply the first entry.
             return download_error(batch(2, {{1, EntryErrorKind::invalid_size()}}));
         },
         "error_download\t1\t2\nerror_download_entry\thttps://h/1.jar\tlibraries/1.jar\tinvalid_size\n",
         "\r[ ERRO ] Failed to download 1 out of 2 entries...\n"
         "\r[ ERRO ] https://h/1.jar\n"
         "\r         -> libraries/1.jar\n"
         "\r            Invalid size\n"},
        {"an internal failure with a cause chain of two",
         [] {
             // The causes are nested, JSON around I/O around a plain error, and are written in
             // that order after the origin. People see the position libraries[0] twice, within the
             // message and on the "At" line, while the machine record has it once as its last
             // field. The plain error comes out as error_unknown.
             return base::Error{
                 base::Internal{AnyError::json("expected value at line 1 column 1", "libraries[0]")
                                    .with_cause(AnyError::io(IoKind::unexpected_eof, "failed to fill whole buffer")
                                                    .with_cause(AnyError::other("stream ended"))),
                                "versions/1.0/1.0.json"}};
         },
         "error_base\tversions/1.0/1.0.json\n"
         "error_json\texpected value at line 1 column 1\tlibraries[0]\n"
         "error_io\tunexpected_eof\n"
         "error_unknown\tstream ended\n",
         "\r[ ERRO ] The following error(s) originates from:\n"
         "\r         versions/1.0/1.0.json\n"
         "\r         JSON error: libraries[0]: expected value at line 1 column 1\n"
         "\r         At libraries[0]\n"
         "\r         I/O error: failed to fill whole buffer\n"
         "\r         Unknown error: stream ended\n"},
        {"the download could not start",
         [] { return base::Error::download_resources(http::Error(http::ErrorKind::builder, "no TLS backend")); },
         "error_base\tdownload resources\nerror_http\n",
         "\r[ ERRO ] The following error(s) originates from:\n"
         "\r         download resources\n"
         "\r         HTTP error: no TLS backend\n"},
        {"the LWJGL fix", [] { return moj::LwjglFixNotFound{"3.3.1"}; }, "error_lwjgl_fix_not_found\t3.3.1\n",
         "\r[ ERRO ] Failed to fix LWJGL to version '3.3.1' as requested with --fix-lwjgl argument\n"
         "\r         The version might be too old (< 3.2.3)\n"
         "\r         Your platform might not be supported for this version\n"},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            // Every run has its own capture, so the comparison covers the output of exactly one
            // report.
            CliCapture cap(mode);
            log_base_error(cap.cli, c.error());
            EXPECT_EQ(cap.bytes(), mode == Mode::Machine ? c.machine : c.human)
                << c.name << (mode == Mode::Machine ? " (machine)" : " (human)");
        }
    }
}

// The pending line is still open when the error is logged. Without the newline after
// "Downloading", the carriage return that starts the error line would send it back over the
// progress text.
TEST(LogBaseError, AFailedDownloadKeepsTheProgressLineVisible) {
    CliCapture cap(Mode::Human);
    cap.cli.out.log("download_resources").line(LogLevel::Pending, "Downloading").finish();
    log_base_error(cap.cli, download_error(batch(1, {{0, EntryErrorKind::invalid_size()}})));
    EXPECT_EQ(cap.bytes(),
              "\r[  ..  ] Downloading\n"
              "\r[ ERRO ] Failed to download 1 out of 1 entries...\n"
              "\r[ ERRO ] https://h/0.jar\n"
              "\r         -> libraries/0.jar\n"
              "\r            Invalid size\n");
}

// Both entries are successes, yet index 1 is listed as failed, so there is no error to print for
// it. The process is expected to end with code 101 instead of reporting something made up; the
// empty pattern accepts whatever stderr holds.
TEST(LogBaseError, AFailedIndexThatNamesASuccessIsABrokenInvariant) {
    // In this style the child runs the test binary afresh up to the statement, instead of going on
    // from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BatchResult result = batch(2, {});
            result.errors.push_back(1);
            CliCapture cap(Mode::Machine);
            log_base_error(cap.cli, download_error(std::move(result)));
        },
        ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace qls::cmd

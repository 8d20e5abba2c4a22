/*
 * Pins the bytes written for Microsoft account failures, both from authentication and from the
 * account database. The two kinds have separate logging functions, so a table row holds a callback
 * that reports into a given context, and the loop runs it in a fresh capture per mode. A last test
 * changes the database path in the context to show where the reported path comes from.
 */
#include "cmd/log_msa_error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli_fixture.hpp"

namespace qls::cmd {
namespace {

using output::Mode;
using testing::CliCapture;

using A = msa::AuthError;
using D = msa::DatabaseError;

// The report callback receives the context and does the logging itself, unlike a row that only
// supplies an error. This lets authentication and database rows share one table and one loop.
struct Case {
    const char* name;
    std::function<void(Cli&)> report;
    std::string machine;
    std::string human;
};

void auth(Cli& cli, A error) { log_msa_auth_error(cli, error); }
void database(Cli& cli, D error) { log_msa_database_error(cli, error); }

TEST(LogMsaError, WritesEachFailureInBothModes) {
    // The expected path main/quillstone_msa.json is the one the fixture's context starts with, as
    // no row sets it. The corrupted and failed-write rows name it, but the database I/O row logs
    // only the boxed error, without a path.
    const std::vector<Case> cases = {
        {"declined", [](Cli& c) { auth(c, A{A::Declined{}}); }, "error_auth_declined\n",
         "\r[ ERRO ] Authorization request has been declined\n"},
        {"timed out", [](Cli& c) { auth(c, A{A::TimedOut{}}); }, "error_auth_timed_out\n",
         "\r[ ERRO ] Authorization timed out\n"},
        {"outdated token", [](Cli& c) { auth(c, A{A::OutdatedToken{}}); }, "error_auth_outdated_token\n",
         "\r[ ERRO ] Outdated authentication token\n"},
        {"no game", [](Cli& c) { auth(c, A{A::DoesNotOwnGame{}}); }, "error_auth_does_not_own_game\n",
         "\r[ ERRO ] The account you logged in doesn't own Minecraft\n"},
        {"status", [](Cli& c) { auth(c, A::invalid_status(503)); }, "error_auth_invalid_status\t503\n",
         "\r[ ERRO ] Invalid status while authenticating: 503\n"},
        {"service text", [](Cli& c) { auth(c, A::unknown("AADSTS70000: grant revoked")); },
         "error_auth_unknown\tAADSTS70000: grant revoked\n",
         "\r[ ERRO ] Unknown authentication error: AADSTS70000: grant revoked\n"},
        {"internal: the boxed error and its cause",
         [](Cli& c) {
             // An internal failure adds no record or line of its own. The boxed HTTP error takes
             // the tagged line and its cause the continuation, and the URL is seen only in the
             // record.
             auth(c, A::internal(AnyError::http("error sending request", std::nullopt, "http://h/token")
                                     .with_cause(AnyError::io(IoKind::connection_refused, "Connection refused"))));
         },
         "error_http\turl:http://h/token\nerror_io\tconnection_refused\n",
         "\r[ ERRO ] HTTP error: error sending request\n\r         I/O error: Connection refused\n"},
        {"corrupted database", [](Cli& c) { database(c, D{D::Corrupted{}}); },
         "error_msa_database_corrupted\tmain/quillstone_msa.json\n",
         "\r[ ERRO ] The authentication database is corrupted and cannot be recovered automatically\n"
         "\r         At main/quillstone_msa.json\n"},
        {"failed write", [](Cli& c) { database(c, D{D::WriteFailed{}}); },
         "error_msa_database_write_failed\tmain/quillstone_msa.json\n",
         "\r[ ERRO ] Unknown error while writing the authentication database, operation cancelled\n"
         "\r         At main/quillstone_msa.json\n"},
        {"database I/O", [](Cli& c) { database(c, D::io(AnyError::io(IoKind::permission_denied, "Permission denied"))); },
         "error_io\tpermission_denied\n", "\r[ ERRO ] I/O error: Permission denied\n"},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Machine, Mode::Human}) {
            CliCapture cap(mode);
            c.report(cap.cli);
            EXPECT_EQ(cap.bytes(), mode == Mode::Machine ? c.machine : c.human)
                << c.name << (mode == Mode::Machine ? " (machine)" : " (human)");
        }
    }
}

// The path is replaced after the fixture is built and before logging, so a path fixed earlier
// would fail here. Its tab must come out as a backslash and a t: a raw tab would read as a field
// separator and split the path in two.
TEST(LogMsaError, NamesTheDatabasePathOfTheContext) {
    CliCapture cap(Mode::Machine);
    cap.cli.msa_db_file = "/srv/accounts\twith tab.json";
    log_msa_database_error(cap.cli, D{D::Corrupted{}});
    EXPECT_EQ(cap.bytes(), "error_msa_database_corrupted\t/srv/accounts\\twith tab.json\n");
}

}  // namespace
}  // namespace qls::cmd

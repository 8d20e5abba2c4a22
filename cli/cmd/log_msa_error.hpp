#pragma once
// Reporting of the Microsoft-account failures: the sign-in's and the account database's.
#include "cmd/cli.hpp"
#include "msa/auth_error.hpp"
#include "msa/database_error.hpp"

namespace qls::cmd {

// One "error_auth_..." entry per variant; Internal is the boxed error's report.
void log_msa_auth_error(Cli& cli, const msa::AuthError& error);

// Corrupted and WriteFailed name the context's database path; Io is the I/O error's report.
void log_msa_database_error(Cli& cli, const msa::DatabaseError& error);

}  // namespace qls::cmd

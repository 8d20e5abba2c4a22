/*
 * Turns account failures into entries on the context's output. A failure becomes either an error
 * code with its own human text or, where it only wraps a more general error, a call to log_error
 * on the wrapped one. The sign-in reporter picks its branch at compile time for each alternative
 * of a variant, the database reporter at run time by asking which kind is held.
 */
#include "cmd/log_msa_error.hpp"

#include <type_traits>
#include <variant>

#include "cmd/log_error.hpp"

namespace qls::cmd {
namespace {

using output::LogLevel;
using E = msa::AuthError;
using D = msa::DatabaseError;

// The path goes out twice, as the entry's argument and in the additional line, so the human text
// names the file too.
void log_database_at(Cli& cli, std::string_view code, std::string_view text) {
    cli.out.log(code)
        .arg(cli.msa_db_file)
        .line(LogLevel::Error, text)
        .line_fmt(LogLevel::Additional, "At {}", cli.msa_db_file)
        .finish();
}

}  // namespace

void log_msa_auth_error(Cli& cli, const msa::AuthError& error) {
    std::visit(
        [&cli](const auto& e) {
            using V = std::decay_t<decltype(e)>;
            output::Output& out = cli.out;
            if constexpr (std::is_same_v<V, E::Declined>) {
                out.log("error_auth_declined").line(LogLevel::Error, "Authorization request has been declined");
            } else if constexpr (std::is_same_v<V, E::TimedOut>) {
                out.log("error_auth_timed_out").line(LogLevel::Error, "Authorization timed out");
            } else if constexpr (std::is_same_v<V, E::OutdatedToken>) {
                out.log("error_auth_outdated_token").line(LogLevel::Error, "Outdated authentication token");
            } else if constexpr (std::is_same_v<V, E::DoesNotOwnGame>) {
                out.log("error_auth_does_not_own_game")
                    .line(LogLevel::Error, "The account you logged in doesn't own Minecraft");
            } else if constexpr (std::is_same_v<V, E::InvalidStatus>) {
                out.log("error_auth_invalid_status")
                    .arg(e.status)
                    .line_fmt(LogLevel::Error, "Invalid status while authenticating: {}", e.status);
            } else if constexpr (std::is_same_v<V, E::Unknown>) {
                out.log("error_auth_unknown")
                    .arg(e.text)
                    .line_fmt(LogLevel::Error, "Unknown authentication error: {}", e.text);
            } else {
                // Only Internal may get here. The assertion stops the build when the variant gains
                // an alternative that has no branch above.
                static_assert(std::is_same_v<V, E::Internal>);
                log_error(cli, e.error, false, false);
            }
        },
        error.value);
}

void log_msa_database_error(Cli& cli, const msa::DatabaseError& error) {
    if (const auto* io = error.get_if<D::Io>()) {
        log_error(cli, io->error, false, false);
    } else if (error.is<D::Corrupted>()) {
        log_database_at(cli, "error_msa_database_corrupted",
                        "The authentication database is corrupted and cannot be recovered automatically");
    } else {
        // Takes whatever is neither Io nor Corrupted, without a compile-time check, so a new kind
        // needs its own branch before this one.
        log_database_at(cli, "error_msa_database_write_failed",
                        "Unknown error while writing the authentication database, operation cancelled");
    }
}

}  // namespace qls::cmd

/*
 * Turns the failures of the base and Mojang layers into output entries, with a code and a text
 * chosen by the type held in the error's variant. The `moj::Error` overload unwraps a base failure
 * and passes it to the `base::Error` overload, keeping only the LWJGL failure for itself. Failures
 * that box another error write their own entry first and then leave the cause chain to
 * `log_error`, so the order of entries tells which error belongs to which failure.
 */
#include "cmd/log_base_error.hpp"

#include <filesystem>
#include <type_traits>
#include <variant>

#include "cmd/log_error.hpp"
#include "core/invariant.hpp"

namespace qls::cmd {
namespace {

using output::LogLevel;

void log_download_entry(Cli& cli, const download::EntryError& entry) {
    // The entry stays open in `log` while the kind adds to it. Machine arguments come out as
    // address, file, kind word and, for a bad status, the number: a 404 ends in "invalid_status"
    // and 404.
    output::Log log = cli.out.log("error_download_entry");
    const std::filesystem::path file(entry.core.file);
    log.arg(entry.core.url).arg(file);
    log.line(LogLevel::Error, entry.core.url).line_fmt(LogLevel::Additional, "-> {}", file);
    const auto& kind = entry.kind.value;
    if (std::holds_alternative<download::EntryErrorKind::InvalidSize>(kind)) {
        log.arg("invalid_size").additional("   Invalid size");
    } else if (std::holds_alternative<download::EntryErrorKind::InvalidSha1>(kind)) {
        log.arg("invalid_sha1").additional("   Invalid SHA-1");
    } else if (const auto* status = std::get_if<download::EntryErrorKind::InvalidStatus>(&kind)) {
        log.arg("invalid_status")
            .arg(status->status)
            .line_fmt(LogLevel::Additional, "   Invalid status: {}", status->status);
    } else if (const auto* internal = std::get_if<download::EntryErrorKind::Internal>(&kind)) {
        // Finished by hand, since `log_error` opens entries of its own and this one would
        // otherwise stay open until the function returns. Both flags are set so that the inner
        // error is indented and continues the lines of this file.
        log.arg("any").finish();
        log_error(cli, internal->error, true, true);
    }
}

void log_download(Cli& cli, const download::BatchResult& batch) {
    // Without this test the user would read "Failed to download 0 out of" some number of entries.
    if (batch.errors.empty()) {
        log_generic_error(cli, "the download ended without a failed entry");
        return;
    }
    cli.out.log("error_download")
        .arg(batch.errors.size())
        .arg(batch.entries.size())
        .line_fmt(LogLevel::Error, "Failed to download {} out of {} entries...", batch.errors.size(),
                  batch.entries.size());
    // `errors` holds positions in `entries`, not the errors themselves. With 40 entries and
    // `errors` being 3 and 17, the summary says 2 out of 40, and entries 3 and 17 follow in that
    // order.
    for (const std::size_t index : batch.errors) {
        const auto* entry =
            index < batch.entries.size() ? std::get_if<download::EntryError>(&batch.entries[index]) : nullptr;
        // A position past the end and one whose entry did not fail both arrive here as null. The
        // dereference below counts on this call not returning.
        if (entry == nullptr) broken_invariant("a failed download index names no failed entry");
        log_download_entry(cli, *entry);
    }
}

void log_jvm_not_found(Cli& cli, std::uint32_t major_version) {
    output::Log log = cli.out.log("error_jvm_not_found");
    log.line_fmt(LogLevel::Error, "No compatible JVM found for the game version, which requires major version {}",
                 major_version);
    log.additional("You can enable verbose mode to learn more about potential JVM rejections");
    // The bound is inclusive: a game that requires 8 gets the note, one that requires 17 does not.
    if (major_version <= 8)
        log.additional("Note that JVM version 8 and prior versions are not compatible with other versions");
}

void log_internal(Cli& cli, const base::Internal& internal) {
    cli.out.log("error_base")
        .arg(internal.origin)
        .line(LogLevel::Error, "The following error(s) originates from:")
        .additional(internal.origin)
        .finish();
    // Nested but not prefixed: the boxed error continues the "originates from" line above, so even
    // its first line is not drawn as a new error.
    log_error(cli, internal.error, false, true);
}

}  // namespace

void log_base_error(Cli& cli, const base::Error& error) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            output::Output& out = cli.out;
            if constexpr (std::is_same_v<E, base::HierarchyLoop>) {
                out.log("error_hierarchy_loop")
                    .arg(e.version)
                    .line_fmt(LogLevel::Error,
                              "Version {} appears twice in the hierarchy, causing an infinite hierarchy loop",
                              e.version);
            } else if constexpr (std::is_same_v<E, base::VersionNotFound>) {
                out.log("error_version_not_found")
                    .arg(e.version)
                    .line_fmt(LogLevel::Error, "Version {} not found", e.version);
            } else if constexpr (std::is_same_v<E, base::AssetsNotFound>) {
                out.log("error_assets_not_found")
                    .arg(e.id)
                    .line_fmt(LogLevel::Error, "Assets {} not found although it is needed by the version", e.id);
            } else if constexpr (std::is_same_v<E, base::ClientNotFound>) {
                out.log("error_client_not_found")
                    .line(LogLevel::Error, "Client JAR file not found and no download information is available");
            } else if constexpr (std::is_same_v<E, base::LibraryNotFound>) {
                out.log("error_library_not_found")
                    .line_fmt(LogLevel::Error, "Library {} not found and no download information is available",
                              e.gav.text());
            } else if constexpr (std::is_same_v<E, base::JvmNotFound>) {
                log_jvm_not_found(cli, e.major_version);
            } else if constexpr (std::is_same_v<E, base::MainClassNotFound>) {
                out.log("error_main_class_not_found")
                    .line(LogLevel::Error, "No main class specified in version metadata");
            } else if constexpr (std::is_same_v<E, base::DownloadResourcesCancelled>) {
                log_generic_error(cli, "the download of the resources was cancelled");
            } else if constexpr (std::is_same_v<E, base::Download>) {
                log_download(cli, e.batch);
            } else {
                // Closes the chain at compile time: an alternative added to `base::Error` without
                // a branch of its own stops the build here instead of being reported as an
                // internal error.
                static_assert(std::is_same_v<E, base::Internal>);
                log_internal(cli, e);
            }
        },
        error.value);
}

void log_base_error(Cli& cli, const moj::Error& error) {
    if (const auto* base = error.get_if<base::Error>()) {
        log_base_error(cli, *base);
        return;
    }
    // Relies on `moj::Error` holding either a base error or this one; `std::get` throws for
    // anything else, so a new alternative must be handled before this line.
    const auto& fix = std::get<moj::LwjglFixNotFound>(error.value);
    cli.out.log("error_lwjgl_fix_not_found")
        .arg(fix.version)
        .line_fmt(LogLevel::Error, "Failed to fix LWJGL to version '{}' as requested with --fix-lwjgl argument",
                  fix.version)
        .additional("The version might be too old (< 3.2.3)")
        .additional("Your platform might not be supported for this version");
}

}  // namespace qls::cmd

#include "cmd/log_forge_error.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "cmd/loader_names.hpp"
#include "cmd/log_base_error.hpp"
#include "core/utf8.hpp"
#include "json/sha1.hpp"

#ifndef QLS_ISSUE_TRACKER_URL
// A definition given by the build wins. It has to be a string literal, because
// `built_in_issue_tracker_url` returns a view into it.
#define QLS_ISSUE_TRACKER_URL ""
#endif

namespace qls::cmd {
namespace {

using output::LogLevel;

// "exit code: 3", or in hexadecimal when the high bit is set (a Windows status code).
std::string exit_status_text(std::uint32_t status) {
    if ((status & 0x80000000u) == 0) return "exit code: " + std::to_string(status);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Takes the lowest four bits first and puts each digit in front of the earlier ones. The high
    // bit is set here, so there are always eight digits and no padding is needed: 0xC0000005 gives
    // "exit code: 0xc0000005".
    for (std::uint32_t v = status; v != 0; v >>= 4) hex.insert(hex.begin(), digits[v & 0xF]);
    return "exit code: 0x" + hex;
}

// Captured process output as one machine argument: the text when it is UTF-8, else its
// bytes in decimal, "[104, 255]".
std::string captured_arg(std::string_view bytes) {
    // The choice is made for the whole output: a single invalid byte turns all of it into the list
    // of numbers.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string list = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) list += ", ";
        // Where `char` is signed, the byte 0xFF would print as -1 without the cast; with it the
        // list says 255.
        list += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return list + "]";
}

// For the human lines, which show text even where `captured_arg` falls back to a list of numbers.
std::string lossy(std::string_view bytes) {
    std::string text;
    output::append_utf8_lossy(text, bytes);
    return text;
}

void log_latest_not_found(Cli& cli, const forge::LatestVersionNotFound& e, LoaderNames loader) {
    const std::string_view channel = e.stable ? "stable" : "unstable";
    output::Log log = cli.out.log("error_" + std::string(loader.id) + "_latest_version_not_found");
    log.arg(channel)
        .arg(e.game_version)
        .line_fmt(LogLevel::Error, "Failed to find {} latest {} loader version for {}", loader.name, channel,
                  e.game_version)
        .additional("This game version might not yet be supported by the loader");
    // Only a stable search can be relaxed. For Forge and game version 1.20.1 the hint ends in
    // "forge:1.20.1:unstable".
    if (e.stable)
        log.line_fmt(LogLevel::Additional,
                     "You can try to relax this by also targeting unstable loader versions with {}:{}:unstable",
                     loader.id, e.game_version);
}

void log_processor_failed(output::Log& log, const forge::InstallerProcessorFailed& e, LoaderNames loader) {
    static const forge::ProcessorOutput none;
    const forge::ProcessorOutput& output = e.output ? *e.output : none;
    log.arg(e.name.text())
        .arg(static_cast<std::int32_t>(output.status))
        .arg(captured_arg(output.out))
        .arg(captured_arg(output.err))
        .line_fmt(LogLevel::Error, "{} installer processor {} failed ({}):", loader.name, e.name.text(),
                  exit_status_text(output.status))
        // A stack trace reads as lines, so the streams keep their line feeds.
        .lines(LogLevel::Additional, "stdout: " + lossy(output.out))
        .lines(LogLevel::Additional, "stderr: " + lossy(output.err));
}

// The entry of a failure of the installer archive itself, before the tracker line.
template <class E>
void log_installer_failure(output::Log& log, const E& e, LoaderNames loader) {
    // The caller has already opened the entry under its code, so the branches add only arguments
    // and lines and leave it open for the tracker line.
    if constexpr (std::is_same_v<E, forge::InstallerProfileNotFound>) {
        log.line_fmt(LogLevel::Error, "{} installer has no installer profile", loader.name);
    } else if constexpr (std::is_same_v<E, forge::InstallerProfileIncoherent>) {
        log.line_fmt(LogLevel::Error, "{} installer profile is incoherent with what should've been downloaded",
                     loader.name);
    } else if constexpr (std::is_same_v<E, forge::InstallerVersionMetadataNotFound>) {
        log.line_fmt(LogLevel::Error, "{} installer has no embedded version metadata", loader.name);
    } else if constexpr (std::is_same_v<E, forge::InstallerFileNotFound>) {
        log.arg(e.entry).line_fmt(LogLevel::Error, "{} installer is missing a required file: {}", loader.name,
                                  e.entry);
    } else if constexpr (std::is_same_v<E, forge::InstallerProcessorNotFound>) {
        log.arg(e.name.text())
            .line_fmt(LogLevel::Error, "{} installer could not find a processor {}", loader.name, e.name.text());
    } else if constexpr (std::is_same_v<E, forge::InstallerProcessorMainClassNotFound>) {
        log.arg(e.name.text())
            .line_fmt(LogLevel::Error, "{} installer could not find the main class for processor {}", loader.name,
                      e.name.text());
    } else if constexpr (std::is_same_v<E, forge::InstallerProcessorDependencyNotFound>) {
        // The machine argument names the processor alone; the dependency appears only in the human
        // line.
        log.arg(e.name.text())
            .line_fmt(LogLevel::Error, "{} installer could not find the dependency {} for processor {}", loader.name,
                      e.dependency.text(), e.name.text());
    } else if constexpr (std::is_same_v<E, forge::InstallerProcessorFailed>) {
        log_processor_failed(log, e, loader);
    } else {
        // A failure type without a branch stops the build here, unless the visitor in
        // `log_forge_error` handles it first.
        static_assert(std::is_same_v<E, forge::InstallerProcessorInvalidOutput>);
        // The expected hash is optional: without one the last line reads "Expected: " with nothing
        // after it.
        log.arg(e.name.text())
            .arg(e.file)
            .line_fmt(LogLevel::Error, "{} installer processor {} produced invalid output:", loader.name,
                      e.name.text())
            .line_fmt(LogLevel::Additional, "At: {}", e.file)
            .line_fmt(LogLevel::Additional, "Expected: {}", e.expected ? json::sha1_hex(*e.expected) : "");
    }
}

// The variant's key in the machine code, after "error_<loader id>_".
template <class E>
constexpr std::string_view installer_failure_key() {
    using namespace forge;
    // These tests must cover the same types as `log_installer_failure`. A type missing from this
    // list would still compile and reach the final return, giving a code that ends in the bare
    // loader prefix.
    if constexpr (std::is_same_v<E, InstallerProfileNotFound>) return "installer_profile_not_found";
    if constexpr (std::is_same_v<E, InstallerProfileIncoherent>) return "installer_profile_incoherent";
    if constexpr (std::is_same_v<E, InstallerVersionMetadataNotFound>) return "installer_version_metadata_not_found";
    if constexpr (std::is_same_v<E, InstallerFileNotFound>) return "installer_file_not_found";
    if constexpr (std::is_same_v<E, InstallerProcessorNotFound>) return "installer_processor_not_found";
    if constexpr (std::is_same_v<E, InstallerProcessorMainClassNotFound>)
        return "installer_processor_main_class_not_found";
    if constexpr (std::is_same_v<E, InstallerProcessorDependencyNotFound>)
        return "installer_processor_dependency_not_found";
    if constexpr (std::is_same_v<E, InstallerProcessorFailed>) return "installer_processor_failed";
    if constexpr (std::is_same_v<E, InstallerProcessorInvalidOutput>) return "installer_processor_invalid_output";
    return "";
}

}  // namespace

std::string_view built_in_issue_tracker_url() { return QLS_ISSUE_TRACKER_URL; }

// Fills in the built-in address; the overload below does the work and lets a caller choose another
// one.
void log_forge_error(Cli& cli, const forge::Error& error, forge::LoaderKind kind) {
    log_forge_error(cli, error, kind, built_in_issue_tracker_url());
}

void log_forge_error(Cli& cli, const forge::Error& error, forge::LoaderKind kind, std::string_view issue_tracker_url) {
    const LoaderNames loader = loader_names(kind);
    // Ends in an underscore, unlike the suffixes added to it: NeoForge gives
    // "error_neoforge_installer_not_found".
    const std::string code = "error_" + std::string(loader.id) + "_";
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, moj::Error>) {
                // These codes carry no loader name, so the same Mojang-layer failure reads alike
                // whichever loader was being installed.
                log_base_error(cli, e);
            } else if constexpr (std::is_same_v<E, forge::LatestVersionNotFound>) {
                log_latest_not_found(cli, e, loader);
            } else if constexpr (std::is_same_v<E, forge::InstallerNotFound>) {
                cli.out.log(code + "installer_not_found")
                    .arg(e.version)
                    .line_fmt(LogLevel::Error, "{} loader has no installer for {}", loader.name, e.version)
                    .additional("Note that really old versions have no installer and therefore are not supported "
                                "by Quillstone");
            } else if constexpr (std::is_same_v<E, forge::MavenMetadataMalformed>) {
                cli.out.log(code + "maven_metadata_malformed")
                    .line_fmt(LogLevel::Error, "{} loader has an malformed maven metadata", loader.name)
                    .additional("Likely an issue on the loader's API side");
            } else {
                // Held in a variable because the entry is filled in two steps: the failure's own
                // arguments and lines, then the tracker line, which has to come last.
                output::Log log = cli.out.log(code + std::string(installer_failure_key<E>()));
                log_installer_failure(log, e, loader);
                // With no address the sentence would end in "contact developers on" and nothing
                // more, so the whole line is left out.
                if (!issue_tracker_url.empty())
                    log.line_fmt(LogLevel::Additional,
                                 "This version of the loader might not be supported by Quillstone, please contact "
                                 "developers on {}",
                                 issue_tracker_url);
            }
        },
        error.value);
}

}  // namespace qls::cmd

/*
 * Words the failures of the Fabric-family loaders, which share one error type and differ only in
 * the names looked up from the loader kind. The identifier goes into the machine code and the
 * display name into the human text. Failures of the Mojang layer are passed on to `log_base_error`
 * and carry no loader name.
 */
#include "cmd/log_fabric_error.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "cmd/loader_names.hpp"
#include "cmd/log_base_error.hpp"

namespace qls::cmd {
namespace {

using output::LogLevel;

void log_latest_not_found(Cli& cli, const fabric::LatestVersionNotFound& e, LoaderNames loader) {
    const std::string_view channel = e.stable ? "stable" : "unstable";
    output::Log log = cli.out.log("error_" + std::string(loader.id) + "_latest_version_not_found");
    log.arg(channel);
    // The game version tells which search failed. When present, a loader version was sought for
    // it, and it becomes the second argument; when absent, the game version itself was sought, and
    // the channel is the only argument.
    if (e.game_version) {
        log.arg(*e.game_version)
            .line_fmt(LogLevel::Error, "Failed to find {} latest {} loader version for {}", loader.name, channel,
                      *e.game_version)
            .additional(e.stable ? "The loader might not yet support any stable version for this game version"
                                 : "The loader have zero version supported for this game version, likely an issue on "
                                   "their side");
    } else {
        log.line_fmt(LogLevel::Error, "Failed to find {} latest {} game version", loader.name, channel)
            .additional(e.stable ? "The loader might not yet support any stable game version"
                                 : "The loader have zero game version supported, likely an issue on their side");
    }
}

}  // namespace

void log_fabric_error(Cli& cli, const fabric::Error& error, fabric::LoaderKind kind) {
    const LoaderNames loader = loader_names(kind);
    // No trailing underscore here, as the suffixes bring their own: Quilt gives
    // "error_quilt_game_version_not_found".
    const std::string code = "error_" + std::string(loader.id);
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, moj::Error>) {
                log_base_error(cli, e);
            } else if constexpr (std::is_same_v<E, fabric::LatestVersionNotFound>) {
                log_latest_not_found(cli, e, loader);
            } else if constexpr (std::is_same_v<E, fabric::GameVersionNotFound>) {
                cli.out.log(code + "_game_version_not_found")
                    .arg(e.game_version)
                    .line_fmt(LogLevel::Error, "{} loader does not support {} game version", loader.name,
                              e.game_version);
            } else {
                static_assert(std::is_same_v<E, fabric::LoaderVersionNotFound>);
                // The arguments run game version, then loader version, while the human sentence
                // names them the other way round.
                cli.out.log(code + "_loader_version_not_found")
                    .arg(e.game_version)
                    .arg(e.loader_version)
                    .line_fmt(LogLevel::Error, "{} loader has no version {} for game version {}", loader.name,
                              e.loader_version, e.game_version);
            }
        },
        error.value);
}

}  // namespace qls::cmd

/*
 * Finds the logging configuration for the client and queues its file when the check fails. The
 * first version in hierarchy order with a "client" entry decides alone; nothing is merged from
 * later ones. The result keeps the argument template unexpanded.
 */
#include "base/logging_config.hpp"

#include "base/check_file.hpp"
#include "base/queue_download.hpp"
#include "base/safe_path.hpp"

namespace qls::base {

expected<std::optional<LoggingConfig>, Error> load_logging_config(const Installer& installer, Handler& handler,
                                                                  std::span<const HierarchyVersion> hierarchy,
                                                                  download::Batch& batch) {
    const VersionLogging* logging = nullptr;
    for (const HierarchyVersion& version : hierarchy) {
        if (auto it = version.metadata.logging.find("client"); it != version.metadata.logging.end()) {
            logging = &it->second;
            break;
        }
    }
    // Having no logger is a success with an empty optional, not an error.
    if (!logging) {
        handler.on_event(NoLogger{});
        return std::optional<LoggingConfig>();
    }
    const std::string& id = logging->file.id;
    handler.on_event(LoadLogger{id});
    // The id becomes a file name below, so it must pass as a single path component before it is
    // joined.
    if (auto safe = check_path_component(id); !safe) return unexpected(std::move(safe.error()));
    std::filesystem::path file = installer.assets_dir / "log_configs" / id;
    const FileDownload& download = logging->file.download;
    // The hash is passed here regardless of strict_libraries_check.
    auto valid = check_file(file, download.size, download.sha1, false);
    if (!valid) return unexpected(std::move(valid.error()));
    if (!*valid) queue_download(batch, download, file);
    handler.on_event(LoadedLogger{id});
    return std::optional<LoggingConfig>(LoggingConfig{logging->argument, std::move(file)});
}

}  // namespace qls::base

#pragma once
// The logging step: the game's logging configuration file, checked or queued, and the JVM
// argument that points the game at it.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "core/expected.hpp"
#include "download/entry.hpp"

namespace qls::base {

struct LoggingConfig {
    std::string argument;        // the JVM argument template, "${path}" still in it
    std::filesystem::path file;  // assets/log_configs/<file id>
};

// The first "client" logging entry of the hierarchy, child first. Without one: NoLogger and
// none. Else LoadLogger, the file id checked as one path component, the file checked
// against the entry's size and SHA-1 (always both when given) and queued into `batch` when
// missing or invalid, LoadedLogger.
expected<std::optional<LoggingConfig>, Error> load_logging_config(const Installer& installer, Handler& handler,
                                                                  std::span<const HierarchyVersion> hierarchy,
                                                                  download::Batch& batch);

}  // namespace qls::base

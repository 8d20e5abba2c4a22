#pragma once
// Helpers of the install step tests: a handler that writes each event down as a short
// line (and may act on it), version documents written into a versions directory, and
// the facts of an error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "file_steps_support.hpp"
#include "jvm_fake_java.hpp"

namespace qls::base::test {

inline std::string describe(const Event& event) {
    const auto n = [](std::size_t v) { return std::to_string(v); };
    if (auto* e = std::get_if<LoadHierarchy>(&event)) return "LoadHierarchy " + std::string(e->root_version);
    if (auto* e = std::get_if<LoadedHierarchy>(&event)) {
        std::string ids;
        for (const auto& v : e->hierarchy) ids += (ids.empty() ? "" : ",") + v.id;
        return "LoadedHierarchy " + ids;
    }
    if (auto* e = std::get_if<LoadVersion>(&event)) return "LoadVersion " + std::string(e->version);
    if (auto* e = std::get_if<NeedVersion>(&event)) return "NeedVersion " + std::string(e->version);
    if (auto* e = std::get_if<LoadedVersion>(&event)) return "LoadedVersion " + std::string(e->version);
    if (std::holds_alternative<LoadClient>(event)) return "LoadClient";
    if (auto* e = std::get_if<LoadedClient>(&event)) return "LoadedClient " + e->file.filename().string();
    if (std::holds_alternative<LoadLibraries>(event)) return "LoadLibraries";
    if (auto* e = std::get_if<FilterLibraries>(&event)) return "FilterLibraries " + n(e->libraries.size());
    if (auto* e = std::get_if<LoadedLibraries>(&event)) return "LoadedLibraries " + n(e->libraries.size());
    if (auto* e = std::get_if<FilterLibrariesFiles>(&event))
        return "FilterLibrariesFiles " + n(e->class_files.size()) + " " + n(e->natives_files.size());
    if (auto* e = std::get_if<LoadedLibrariesFiles>(&event))
        return "LoadedLibrariesFiles " + n(e->class_files.size()) + " " + n(e->natives_files.size());
    if (std::holds_alternative<NoLogger>(event)) return "NoLogger";
    if (auto* e = std::get_if<LoadLogger>(&event)) return "LoadLogger " + std::string(e->id);
    if (auto* e = std::get_if<LoadedLogger>(&event)) return "LoadedLogger " + std::string(e->id);
    if (std::holds_alternative<NoAssets>(event)) return "NoAssets";
    if (auto* e = std::get_if<AssetsLoading>(&event)) return "AssetsLoading " + std::string(e->id);
    if (auto* e = std::get_if<AssetsLoaded>(&event)) return "AssetsLoaded " + std::string(e->id) + " " + n(e->count);
    if (auto* e = std::get_if<VerifiedAssets>(&event))
        return "VerifiedAssets " + std::string(e->id) + " " + n(e->count);
    if (std::holds_alternative<DownloadProgress>(event)) return "DownloadProgress";
    return "event " + n(event.index());
}

// Writes every event down; `hook` may change the mutable payloads.
struct EventLog : Handler {
    std::vector<std::string> lines;
    std::function<void(const Event&)> hook;
    bool keep_progress = false;  // progress reports are many; off, they are counted only
    std::size_t progress = 0;

    void on_event(const Event& event) override {
        if (std::holds_alternative<DownloadProgress>(event)) {
            ++progress;
            if (!keep_progress) return;
        }
        lines.push_back(describe(event));
        if (hook) hook(event);
    }
};

// An installer whose directories all lie below `main_dir`.
inline Installer installer_in(const std::filesystem::path& main_dir, std::string version = {}) {
    Installer installer(std::move(version));
    installer.set_main_dir(main_dir);
    return installer;
}

// versions/<id>/<id>.json holding `members` (JSON object members, without braces) and the id.
inline std::filesystem::path write_version(const Installer& installer, const std::string& id,
                                           const std::string& members = {}) {
    return write_file(installer.versions_dir / id / (id + ".json"),
                      "{\"id\":\"" + id + "\"" + (members.empty() ? "" : "," + members) + "}");
}

// The source error of an `Internal` error, or a stand-in naming the variant instead.
inline AnyError source_of(const Error& error) {
    const auto* internal = error.get_if<Internal>();
    return internal ? internal->error : AnyError::other("<not Internal: " + std::to_string(error.value.index()) + ">");
}

// Whether `error` is the unsafe-path error for `origin`.
inline bool is_unsafe_path_error(const Error& error, const std::string& origin) {
    const AnyError source = source_of(error);
    return origin_of(error) == origin && source.kind() == ErrorKind::io && source.io_kind() == IoKind::invalid_input &&
           source.text() == "path is not relative or contains unsafe components";
}

}  // namespace qls::base::test

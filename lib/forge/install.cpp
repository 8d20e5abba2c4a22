// The install: the loader version, the first Mojang install, the completeness check, and
// the installer run followed by a second Mojang install when something is missing.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "forge/installer.hpp"
#include "forge/repo.hpp"

namespace qls::forge {

namespace {

namespace fs = std::filesystem;

bool present(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) && !ec;
}

// Absent when the coordinate cannot take the classifier: that check is skipped.
bool present_with_classifier(const fs::path& libraries, const maven::Gav& gav, std::string_view classifier) {
    auto classified = gav.with_classifier(classifier);
    return !classified || present(classified->file_in(libraries));
}

// The last "--fml.mcpVersion" or "--fml.neoFormVersion" value of the game arguments.
std::optional<std::string> mcp_version(const base::Game& game) {
    std::optional<std::string> version;
    const auto& args = game.game_args;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--fml.mcpVersion" || args[i] == "--fml.neoFormVersion") {
            version = args[i + 1];
            ++i;
        }
    }
    return version;
}

expected<std::string, Error> loader_version(const Version& version, LoaderKind kind) {
    if (version.kind == Version::Kind::Name) return version.text;
    auto repo = Repo::request(kind);
    if (!repo) return unexpected(std::move(repo).error());
    const bool stable = version.kind == Version::Kind::Stable;
    auto latest = repo->latest_loader_version(version.text, stable);
    if (!latest) return unexpected(Error(LatestVersionNotFound{version.text, stable}));
    return std::string(*latest);
}

// The first Mojang install's handler: passes every event on and notes the libraries of the
// loader's own version document that have no address ("url": ""). Only the installer run
// writes those files, so a missing one calls for that run, like a missing core library.
class FirstInstallHandler final : public moj::Handler {
public:
    FirstInstallHandler(forge::Handler& handler, std::string_view id) : internal_(handler), id_(id) {}

    void on_event(const moj::Event& event) override {
        if (const auto* loaded = std::get_if<base::LoadedHierarchy>(&event)) {
            for (const base::HierarchyVersion& version : loaded->hierarchy) {
                if (version.id != id_) continue;
                for (const base::VersionLibrary& library : version.metadata.libraries) {
                    const auto& artifact = library.downloads.artifact;
                    if (artifact && artifact->download.url.empty()) produced_.push_back(library.name.text());
                }
            }
        }
        internal_.on_event(event);
    }

    bool produced_by_installer(const maven::Gav& gav) const {
        return std::find(produced_.begin(), produced_.end(), gav.text()) != produced_.end();
    }

private:
    InternalHandler internal_;
    std::string_view id_;
    std::vector<std::string> produced_;
};

}  // namespace

std::optional<InstallReason> missing_generated_file(const InstallTarget& target, const fs::path& lib,
                                                    const base::Game& game) {
    const FileCheck check = target.file_check;
    if (check == FileCheck::None) return std::nullopt;
    const bool extra = check == FileCheck::ExtraByGame || check == FileCheck::ExtraByMcp;
    if (extra && !present_with_classifier(lib, target.gav, "client")) return InstallReason::missing_patched_client;
    if (!present_with_classifier(lib, target.gav, "universal")) return InstallReason::missing_universal_client;
    if (check == FileCheck::PatchedClient) {
        const std::string v(target.gav.version());
        if (!present(lib / "net" / "neoforged" / "minecraft-client-patched" / v /
                     ("minecraft-client-patched-" + v + ".jar")))
            return InstallReason::missing_patched_client;
        return std::nullopt;
    }
    const auto mcp = mcp_version(game);
    if (!mcp) return std::nullopt;
    const std::string& g = target.game_version;
    const fs::path client = lib / "net" / "minecraft" / "client";
    const std::string gm = g + "-" + *mcp;
    if (!present(client / gm / ("client-" + gm + "-srg.jar"))) return InstallReason::missing_client_srg;
    if (check == FileCheck::ExtraByMcp) {
        if (!present(client / gm / ("client-" + gm + "-extra.jar"))) return InstallReason::missing_client_extra;
    } else if (!present(client / g / ("client-" + g + "-extra.jar")) &&
               !present(client / g / ("client-" + g + "-extra-stable.jar"))) {
        return InstallReason::missing_client_extra;
    }
    return std::nullopt;
}

expected<base::Game, Error> Installer::install(Handler& handler) {
    auto loader = loader_version(version, kind);
    if (!loader) return unexpected(std::move(loader).error());
    auto target = install_target(kind, *loader);
    if (!target) return unexpected(std::move(target).error());
    const std::string id = version_id(*target);

    // The vendor does not know this id: its metadata must neither be checked nor fetched.
    bool excluded = false;
    for (const moj::FetchExclude& e : mojang.fetch_exclude)
        if (const auto* exact = std::get_if<moj::FetchExclude::Exact>(&e.value); exact && exact->id == id) excluded = true;
    if (!excluded) mojang.fetch_exclude.push_back(moj::FetchExclude::exact(id));

    mojang.root = moj::Root::name(id);
    std::optional<InstallReason> reason;
    {
        FirstInstallHandler first(handler, id);
        auto game = mojang.install(first);
        if (game) {
            reason = missing_generated_file(*target, mojang.base.libraries_dir, *game);
            if (!reason) return std::move(*game);
        } else {
            const auto* base = game.error().get_if<base::Error>();
            const auto* missing = base ? base->get_if<base::VersionNotFound>() : nullptr;
            const auto* library = base ? base->get_if<base::LibraryNotFound>() : nullptr;
            if (missing && missing->version == id)
                reason = InstallReason::missing_version_metadata;
            else if (library && ((library->gav.group() == "net.minecraftforge" && library->gav.artifact() == "forge") ||
                                 first.produced_by_installer(library->gav)))
                reason = InstallReason::missing_core_library;
            else
                return unexpected(Error(std::move(game).error()));
        }
    }

    auto run = run_installer(handler, mojang, *target, id, *reason);
    if (!run) return unexpected(std::move(run).error());
    mojang.root = moj::Root::name(id);
    InternalHandler internal(handler);
    auto game = mojang.install(internal);
    if (!game) return unexpected(Error(std::move(game).error()));
    return std::move(*game);
}

}  // namespace qls::forge

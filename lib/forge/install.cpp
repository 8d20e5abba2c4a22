// The install: the loader version, the first Mojang install, the completeness check, and
// the installer run followed by a second Mojang install when something is missing.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/safe_path.hpp"
#include "forge/installer.hpp"
#include "forge/repeated_look.hpp"
#include "forge/repo.hpp"
#include "platform/file_lock.hpp"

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

namespace {

// What one look at the installed loader found: the launch of a complete install, or why the
// installer has to run.
using Look = std::variant<base::Game, InstallReason>;

expected<Look, Error> look_at_install(moj::Installer& mojang, Handler& handler, const InstallTarget& target,
                                      const std::string& id) {
    mojang.root = moj::Root::name(id);
    FirstInstallHandler first(handler, id);
    auto game = mojang.install(first);
    if (game) {
        if (auto reason = missing_generated_file(target, mojang.base.libraries_dir, *game)) return Look(*reason);
        return Look(std::move(*game));
    }
    const auto* base = game.error().get_if<base::Error>();
    const auto* missing = base ? base->get_if<base::VersionNotFound>() : nullptr;
    const auto* library = base ? base->get_if<base::LibraryNotFound>() : nullptr;
    if (missing && missing->version == id) return Look(InstallReason::missing_version_metadata);
    if (library && ((library->gav.group() == "net.minecraftforge" && library->gav.artifact() == "forge") ||
                    first.produced_by_installer(library->gav)))
        return Look(InstallReason::missing_core_library);
    return unexpected(Error(std::move(game).error()));
}

// The lock file of one loader version in one main directory: hidden beside the version's
// folder, which stays absent until the run has written the version document.
fs::path install_lock_file(const moj::Installer& mojang, const std::string& id) {
    return mojang.base.versions_dir / ("." + id + ".lock");
}

Error lock_error(AnyError error, const fs::path& lock_file) {
    return Error(base::Error::io_file(std::move(error), lock_file));
}

// Takes the lock, waiting while another process holds it in a way that excludes this one.
// The waiting is said once per install, however often it happens.
class LockWaiter {
public:
    LockWaiter(Handler& handler, const fs::path& lock_file) : handler_(handler), lock_file_(lock_file) {}

    // True when it waited.
    expected<bool, Error> take(platform::FileLock& lock, platform::LockKind kind) {
        auto free = lock.try_lock(kind);
        if (!free) return unexpected(lock_error(std::move(free).error(), lock_file_));
        if (*free) return false;
        if (!said_) handler_.on_event(Event(InstallerWaiting{lock_file_}));
        said_ = true;
        if (auto held = lock.lock(kind); !held) return unexpected(lock_error(std::move(held).error(), lock_file_));
        return true;
    }

private:
    Handler& handler_;
    const fs::path& lock_file_;
    bool said_ = false;
};

}  // namespace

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

    // The installer rewrites shared files in place (its processors' outputs), so one run per
    // loader version and main directory at a time holds the lock exclusively. Lookers share
    // it: they never wait for each other, only for a run that may be rewriting what they look
    // at. Without the lock file (a tree this program never installed into, or one it cannot
    // write to) the tree is looked at as it stands.
    const fs::path lock_file = install_lock_file(mojang, id);
    LockWaiter waiter(handler, lock_file);
    // Every finished run adds one byte to the lock file, so a run that ended between the look
    // and the taking of the exclusive lock shows.
    std::uint64_t marked = 0;
    std::optional<Look> look;
    LookEvents looks(handler);
    {
        std::optional<platform::FileLock> shared;
        if (auto opened = platform::FileLock::open_existing(lock_file)) {
            shared.emplace(std::move(*opened));
            if (auto waited = waiter.take(*shared, platform::LockKind::shared); !waited)
                return unexpected(std::move(waited).error());
            auto size = shared->size();
            if (!size) return unexpected(lock_error(std::move(size).error(), lock_file));
            marked = *size;
        }
        auto first = look_at_install(mojang, looks, *target, id);
        if (!first) return unexpected(std::move(first).error());
        look = std::move(*first);
    }
    if (auto* game = std::get_if<base::Game>(&*look)) return std::move(*game);

    // Whoever waited looks again, and finds the other's install complete or runs what it left
    // missing.
    if (auto checked = base::check_path_component(id); !checked) return unexpected(Error(std::move(checked).error()));
    std::error_code ec;
    fs::create_directories(lock_file.parent_path(), ec);
    if (ec) return unexpected(Error(base::Error::io_file(AnyError::from_errno(ec.value()), lock_file.parent_path())));
    auto opened = platform::FileLock::open(lock_file);
    if (!opened) return unexpected(lock_error(std::move(opened).error(), lock_file));
    std::optional<platform::FileLock> lock(std::move(*opened));
    auto waited = waiter.take(*lock, platform::LockKind::exclusive);
    if (!waited) return unexpected(std::move(waited).error());
    auto size = lock->size();
    if (!size) return unexpected(lock_error(std::move(size).error(), lock_file));
    if (*waited || *size != marked) {
        looks.look_again();
        auto again = look_at_install(mojang, looks, *target, id);
        if (!again) return unexpected(std::move(again).error());
        if (auto* game = std::get_if<base::Game>(&*again)) return std::move(*game);
        look = std::move(*again);
    }

    auto run = run_installer(handler, mojang, *target, id, std::get<InstallReason>(*look), lock->descriptor());
    if (!run) return unexpected(std::move(run).error());
    if (auto marked_run = lock->append_mark(); !marked_run)
        return unexpected(lock_error(std::move(marked_run).error(), lock_file));
    lock.reset();  // the other waiting processes may look now
    mojang.root = moj::Root::name(id);
    InternalHandler internal(handler);
    auto game = mojang.install(internal);
    if (!game) return unexpected(Error(std::move(game).error()));
    return std::move(*game);
}

}  // namespace qls::forge

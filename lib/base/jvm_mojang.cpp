/*
 * Picks the Java runtime of an install and, where the choice falls to the vendor's runtimes,
 * prepares one. find_jvm hands select_jvm a callback to install_jvm_mojang, which goes from the
 * index to the component's file list and from there to each directory, file and link. The index
 * and the list are fetched during the call because their content decides what to queue; the
 * runtime's own files go into the caller's batch. Links and the modes of kept files are handed
 * back as work for after that batch.
 */
#include "base/jvm_mojang.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "base/check_file.hpp"
#include "base/confined_dir.hpp"
#include "base/path_component.hpp"
#include "base/runtime_manifest.hpp"
#include "base/safe_path.hpp"
#include "core/endpoints.hpp"
#include "download/handler.hpp"
#include "platform/beneath.hpp"
#include "platform/file_mode.hpp"
#include "platform/open_regular.hpp"
#include "platform/os_facts.hpp"

namespace qls::base {
namespace {

// The installer's progress event for the two downloads made at once.
class ProgressEvents final : public download::Handler {
public:
    explicit ProgressEvents(base::Handler& handler) : handler_(handler) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        handler_.on_event(DownloadProgress{count, total_count, size, total_size});
    }

private:
    base::Handler& handler_;
};

// Wraps the one failed entry as a batch result, so a download made on its own is reported through
// the same Download payload that holds batch results.
Error download_error(download::EntryError error) {
    return Error{Download{download::BatchResult::from_entry_error(std::move(error))}};
}

// Downloads `entry` now; the open file when it asked for one.
expected<download::EntrySuccess, Error> download_now(const download::Entry& entry, base::Handler& handler) {
    ProgressEvents progress(handler);
    auto result = entry.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result)) return unexpected(download_error(std::move(*failed)));
    return std::get<download::EntrySuccess>(std::move(result));
}

expected<JvmMetaManifest, Error> fetch_meta_manifest(base::Handler& handler) {
    std::string url = endpoint_url(Endpoint::meta);
    url += jvm_meta_manifest_path;
    auto entry = download::Entry::new_cached(url);
    if (!entry) return unexpected(Error::cache_folder(std::move(entry).error()));
    // Has to be set before the download: the handle read below is there only because the entry
    // asked to keep its file open.
    entry->keep_open = true;
    auto got = download_now(*entry, handler);
    if (!got) return unexpected(std::move(got.error()));
    auto index = read_jvm_meta_manifest(got->inner.handle->fd());
    // The error names the cached file on disk, not the address it came from.
    if (!index) return unexpected(Error::json_file(std::move(index.error()), got->core.file));
    return std::move(*index);
}

// The file list at `file`, downloaded again first when it does not match `download`.
expected<JvmManifest, Error> load_manifest(const FileDownload& download, const std::filesystem::path& file,
                                           base::Handler& handler) {
    // Size and SHA-1 are both passed here whatever strict_jvm_check says, because this list
    // decides which runtime files are checked and fetched.
    auto valid = check_file(file, download.size, download.sha1, false);
    if (!valid) return unexpected(std::move(valid.error()));
    // Declared outside both branches so that the descriptor stays open until the list has been
    // read, whether it comes from the download or from the existing file.
    download::FileHandle handle;
    if (!*valid) {
        download::Entry entry(download.url, file);
        entry.size = download.size;
        entry.sha1 = download.sha1;
        entry.keep_open = true;
        auto got = download_now(entry, handler);
        if (!got) return unexpected(std::move(got.error()));
        handle = std::move(*got->inner.handle);
    } else {
        auto opened = platform::open_regular(AT_FDCWD, file.c_str(), O_RDONLY);
        if (!opened) return unexpected(Error::io_file(platform::open_regular_error(opened.error()), file));
        // release gives up the first owner's hold on the descriptor, leaving the new handle as the
        // one that closes it.
        handle = download::FileHandle(opened->release());
    }
    auto manifest = read_jvm_manifest(handle.fd());
    if (!manifest) return unexpected(Error::json_file(std::move(manifest.error()), file));
    return std::move(*manifest);
}

}  // namespace

expected<std::optional<SelectedJvm>, Error> install_jvm_mojang(const Installer& installer, Handler& handler,
                                                               std::string_view component,
                                                               download::Batch& batch,
                                                               std::vector<std::filesystem::path>& executables) {
    auto index = fetch_meta_manifest(handler);
    if (!index) return unexpected(std::move(index.error()));
    // This local shares its name with the platform namespace. A name before :: is looked up
    // without regard to variables, so platform::runtime_java_executable further down still means
    // the namespace.
    auto platform = index->find(std::string(platform::runtime_platform_key));
    if (platform == index->end()) {
        handler.on_event(WarnJvmUnsupportedPlatform{});
        return std::nullopt;
    }
    auto variants = platform->second.find(std::string(component));
    // A component listed with no variants is treated like one that is not listed, which also
    // guarantees that front() below has an element.
    if (variants == platform->second.end() || variants->second.empty()) {
        handler.on_event(WarnJvmMissingDistribution{});
        return std::nullopt;
    }
    // The component becomes a file and a directory name.
    if (auto named = check_path_component(component); !named) return unexpected(std::move(named.error()));
    // A reference into index, which therefore has to stay alive and unchanged until the version
    // name is copied near the end.
    const JvmMetaManifestVariant& variant = variants->second.front();

    const std::filesystem::path runtime_dir = installer.jvm_dir / component;
    // The list lies beside the runtime's directory, not in it: component java-x gives
    // jvm/java-x.json and jvm/java-x/.
    std::filesystem::path manifest_file = installer.jvm_dir / (std::string(component) + ".json");
    auto manifest = load_manifest(variant.manifest, manifest_file, handler);
    if (!manifest) return unexpected(std::move(manifest.error()));

    // Every path of the list is resolved on disk beneath the runtime's directory: links
    // left there by an earlier list count.
    ConfinedDir tree(runtime_dir);
    std::vector<JvmLink> links;
    std::vector<TreeLink> link_names;
    // Each entry takes one of three ways: a directory is made at once, a file is checked and
    // perhaps queued, a link is only recorded. The key is checked first because every branch
    // builds a path from it.
    for (const auto& [key, entry] : manifest->files) {
        const std::filesystem::path relative(key);
        if (auto safe = check_relative_path(relative); !safe) return unexpected(std::move(safe.error()));
        if (std::holds_alternative<JvmManifestDirectory>(entry.kind)) {
            if (auto made = tree.make_dirs(relative); !made) return unexpected(std::move(made.error()));
        } else if (const auto* file = std::get_if<JvmManifestRegularFile>(&entry.kind)) {
            // Makes the parent even if the list has no entry for it or names it later, so the
            // result does not depend on the order of the entries.
            if (auto made = tree.make_parent(relative); !made) return unexpected(std::move(made.error()));
            // Looked up from the runtime's folder, which make_parent has opened: one short
            // lookup per file rather than a walk of its whole path.
            auto dir = tree.fd();
            if (!dir) return unexpected(std::move(dir.error()));
            const FileDownload& raw = file->downloads.raw;
            // Without strict_jvm_check only the size is compared: a file of 100 bytes where 100
            // are expected is kept even if its content differs.
            auto valid = check_file_at(*dir, runtime_dir, relative.c_str(), raw.size,
                                       installer.strict_jvm_check ? raw.sha1 : std::nullopt, false);
            if (!valid) return unexpected(std::move(valid.error()));
            // A file kept as it is gets its mode where it lies; a downloaded one has it before
            // it replaces whatever is there.
            if (file->executable && *valid) {
                if (auto inside = tree.check_inside(relative); !inside) return unexpected(std::move(inside.error()));
                executables.push_back(runtime_dir / relative);
            }
            if (!*valid) {
                // The entry is queued first and completed through the returned reference. It
                // carries the SHA-1 whenever the list gives one, even when the check above left it
                // out.
                download::Entry& queued = batch.push(raw.url, runtime_dir / relative);
                queued.size = raw.size;
                queued.sha1 = raw.sha1;
                queued.executable = file->executable;
            }
        } else {
            const auto& link = std::get<JvmManifestLink>(entry.kind);
            // Each link is recorded twice: under its key within the tree for the target check
            // below, and with its full path for the step that creates it.
            link_names.push_back(TreeLink{key, link.target});
            links.push_back(JvmLink{runtime_dir / relative, link.target, runtime_dir});
        }
    }
    // Runs after the loop because a target may pass through another link of the list, whatever its
    // position. The callback adds what already lies on disk to the links known from the list.
    const DiskLinks on_disk = [&](const std::string& at) { return tree.entry(at); };
    if (auto inside = check_link_targets(link_names, on_disk); !inside) return unexpected(std::move(inside.error()));

    SelectedJvm jvm;
    // The executable may still be waiting in the batch, so this path must not be started before
    // the batch has run.
    jvm.file = runtime_dir / platform::runtime_java_executable;
    jvm.version = variant.version.name;
    // Set without probing the runtime: it was picked by the very component that was asked for, and
    // its version name comes from the index.
    jvm.compatible = true;
    jvm.major_distance = 0;
    // Assigned even when the list has no links. An empty vector still makes the optional hold a
    // value, and find_jvm relies on that to tell a vendor runtime from an installed one.
    jvm.links = std::move(links);
    return jvm;
}

expected<void, Error> apply_jvm_modes(std::span<const std::filesystem::path> executables) {
    for (const auto& file : executables)
        if (auto made = platform::make_executable(file); !made)
            return unexpected(Error::io_file(std::move(made.error()), file));
    return {};
}

namespace {

// The selection's events, passed on to the installer's handler.
class JvmEventsToHandler final : public JvmEventSink {
public:
    explicit JvmEventsToHandler(Handler& handler) : handler_(handler) {}
    void on_jvm_event(const JvmEvent& event) override {
        // The visitor is generic, so a new alternative of JvmEvent compiles here only if Event can
        // be built from it.
        std::visit([&](const auto& payload) { handler_.on_event(Event(payload)); }, event);
    }

private:
    Handler& handler_;
};

}  // namespace

expected<FoundJvm, Error> find_jvm(const Installer& installer, Handler& handler, const RequiredJvm& required,
                                   download::Batch& batch, const SystemJvmSearch& search) {
    JvmEventsToHandler events(handler);
    FoundJvm found;
    // Captures by reference, so it is valid only during this call. The kept executables are
    // collected straight into found while select_jvm is still choosing.
    auto vendor = [&](std::string_view component) {
        return install_jvm_mojang(installer, handler, component, batch, found.executables);
    };
    auto chosen = select_jvm(required, installer.jvm_policy, events, vendor, search);
    if (!chosen) {
        // The error has two forms: the first is a payload that still needs wrapping in an Error,
        // the second is already an Error and is passed on unchanged.
        if (auto* none = std::get_if<0>(&chosen.error())) return unexpected(Error{*none});
        return unexpected(std::move(std::get<1>(chosen.error())));
    }
    // Only a vendor runtime that was chosen leaves modes to apply.
    if (!chosen->links) found.executables.clear();
    // Moved only after the test above has read the links from chosen.
    found.jvm = std::move(*chosen);
    return found;
}

}  // namespace qls::base

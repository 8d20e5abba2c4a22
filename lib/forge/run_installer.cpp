// The installer run: the installer archive downloaded into a private temporary folder, the
// game version installed, the install profile followed (legacy: the embedded version
// document and the universal jar; modern: libraries, data values and processors) and the
// loader's version document written last.
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/check_file.hpp"
#include "base/safe_path.hpp"
#include "base/version_writer.hpp"
#include "core/endpoints.hpp"
#include "download/entry.hpp"
#include "forge/data_value.hpp"
#include "forge/extract.hpp"
#include "forge/install_profile.hpp"
#include "forge/installer.hpp"
#include "forge/processors.hpp"
#include "json/error.hpp"
#include "platform/canonical_path.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_dir.hpp"

namespace qls::forge {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view profile_entry = "install_profile.json";

// What the steps of one run share.
struct Run {
    // The three references are borrowed from the caller of run_installer, so a Run must not
    // outlive that call. The members after tmp_dir start empty and are filled as the steps go on,
    // which makes the order of the steps part of the contract.
    Handler& handler;
    moj::Installer& mojang;
    const InstallTarget& target;
    int lock_fd;
    fs::path tmp_dir;
    fs::path installer_file;
    // Empty until download_installer has opened the file. The later steps dereference it without a
    // check, so they may only run after that step succeeded.
    std::optional<zip::Archive> archive;
    // Taken from the result of install_game and handed to the processors of a modern profile.
    fs::path java;
    fs::path libraries_dir;  // canonical
    fs::path client_jar;

    void send(const Event& e) { handler.on_event(e); }
};

// Adds the place of the fault to a JSON error, for example "entry: install_profile.json, from:
// <installer path>", since the JSON error alone would not say which archive entry was being read.
Error entry_json_error(const json::JsonPathError& error, std::string_view entry, const fs::path& installer) {
    return Error::internal(json::to_any_error(error),
                           "entry: " + std::string(entry) + ", from: " + base::display_path(installer));
}

// Fetches the installer jar into run.installer_file and opens it as run.archive. A coordinate that
// cannot take the classifier and a 404 answer both become InstallerNotFound, because either way
// there is no installer for this version; other failures stay download errors that keep their
// cause.
expected<void, Error> download_installer(Run& run) {
    const std::string_view version = run.target.gav.version();
    auto gav = run.target.gav.with_classifier("installer");
    if (!gav) return unexpected(Error(InstallerNotFound{std::string(version)}));
    // The repository URL carries no trailing "/", so the separator is added here.
    download::Entry entry(run.target.repo_url + "/" + gav->url_path(), run.installer_file);
    auto progress = download_progress_adapter(run.handler);
    auto result = entry.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result)) {
        // The status is inspected before the error is moved into the general download error below;
        // after that move it could no longer be read.
        const auto* status = failed->kind.get_if<download::EntryErrorKind::InvalidStatus>();
        if (status && status->status == 404) return unexpected(Error(InstallerNotFound{std::string(version)}));
        return unexpected(
            Error(base::Error{base::Download{download::BatchResult::from_entry_error(std::move(*failed))}}));
    }
    auto archive = zip::Archive::open(run.installer_file);
    if (!archive) return unexpected(Error(base::Error::zip_file(archive.error(), run.installer_file)));
    run.archive.emplace(std::move(*archive));
    return {};
}

// Installs the plain game version that the loader builds on. The root must be set before install()
// is called, and the game's events pass through an InternalHandler wrapped around the caller's
// handler. The Java executable it reports is kept for the processors.
expected<void, Error> install_game(Run& run) {
    run.mojang.root = moj::Root::name(run.target.game_version);
    InternalHandler internal(run.handler);
    auto game = run.mojang.install(internal);
    if (!game) return unexpected(Error(std::move(game).error()));
    run.java = std::move(game->jvm_file);
    return {};
}

expected<void, Error> canonical_libraries(Run& run) {
    const fs::path& dir = run.mojang.base.libraries_dir;
    // A libraries folder that the game install did not need yet is made here, where the
    // loader's files go anyway.
    std::error_code ec;
    // The error code is not examined: if the folder could not be made, canonical_path on the next
    // line fails and its error is the one returned.
    fs::create_directories(dir, ec);
    auto canonical = platform::canonical_path(dir);
    if (!canonical) return unexpected(Error(base::Error::canonicalize(std::move(canonical).error(), dir)));
    // Later steps build library paths on this form and use it as the root of each ConfinedDir, so
    // it has to be set before a profile is followed.
    run.libraries_dir = std::move(*canonical);
    return {};
}

// Turns the version document embedded in a legacy profile into the result and extracts the
// universal jar named by the profile. No processor runs here, and the libraries listed in the
// document are not downloaded by this function, only given a repository.
expected<base::BoxedVersionMetadata, Error> legacy_profile(Run& run, LegacyInstallProfile profile) {
    base::BoxedVersionMetadata doc = std::move(profile.version_info);
    // The trailing "/" makes this a base URL of the kind stored in a library's url. It fills only
    // libraries that name no repository; one that is already set is kept.
    const std::string vendor = endpoint_url(Endpoint::libraries) + "/";
    for (base::VersionLibrary& library : doc->libraries)
        if (!library.url) library.url = vendor;
    // Without a parent the document would not be tied to the game version installed earlier, so
    // the target's game version is the default; a parent named by the document wins.
    if (!doc->inherits_from) doc->inherits_from = run.target.game_version;
    base::ConfinedDir libraries_dir(run.libraries_dir);
    // The source is the entry named by file_path; the destination is the file path of the
    // profile's own coordinate, relative to the confined libraries folder.
    auto extracted = extract_installer_entry(*run.archive, run.installer_file, profile.install.file_path,
                                             libraries_dir, profile.install.path.file());
    if (!extracted) return unexpected(std::move(extracted).error());
    return doc;
}

// The coordinate texts of the jars that the client's processors will run.
std::unordered_set<std::string> executed_jars(const ModernInstallProfile& profile) {
    std::unordered_set<std::string> jars;
    for (const InstallProcessor& p : profile.processors) {
        // Processors that do not run on the client are skipped by the install too, so their jars
        // do not need the stricter check.
        if (!runs_on_client(p)) continue;
        // The key is the coordinate text, the same form fetch_libraries looks up by
        // library.name.text(). Both sides must keep using it, or the SHA-1 check would silently
        // stop applying.
        jars.insert(p.jar.text());
        for (const maven::Gav& dependency : p.classpath) jars.insert(dependency.text());
    }
    return jars;
}

// Makes each library of the profile present and returns a map from coordinate text to file.
// Libraries without a URL are extracted from the installer at once; the others are checked on disk
// and, when missing or not valid, queued so that one batch downloads them together at the end.
expected<LibraryMap, Error> fetch_libraries(Run& run, const ModernInstallProfile& profile) {
    LibraryMap libraries;
    download::Batch batch;
    const bool strict = run.mojang.base.strict_libraries_check;
    const auto executed = executed_jars(profile);
    base::ConfinedDir libraries_dir(run.libraries_dir);
    // The batch gets the same root as libraries_dir, so queued downloads are held to the folder
    // that extraction is held to.
    batch.confine(run.libraries_dir);
    for (const InstallLibrary& library : profile.libraries) {
        // The first library with a given coordinate wins; a repeated one is neither checked nor
        // queued again, which also keeps two downloads from targeting one file.
        if (libraries.count(library.name.text())) continue;
        const base::VersionLibraryDownload& artifact = library.downloads.artifact;
        fs::path relative;
        if (artifact.path) {
            // The path comes from the profile, so it must pass the relative path check before it
            // is joined to the libraries folder. A path that fails ends the install instead of
            // being skipped.
            auto checked = base::check_relative_path_buf(*artifact.path);
            if (!checked) return unexpected(Error(std::move(checked).error()));
            relative = std::move(*checked);
        } else {
            relative = library.name.file();
        }
        const fs::path file = run.libraries_dir / relative;
        // Recorded before the file is known to exist. This is sound because the map is returned
        // only when every extraction and download below has succeeded.
        libraries.emplace(library.name.text(), file);
        const base::FileDownload& download = artifact.download;
        // An empty URL means the library is shipped inside the installer archive.
        if (download.url.empty()) {
            auto extracted =
                extract_installer_library(*run.archive, run.installer_file, library.name, libraries_dir, relative);
            if (!extracted) return unexpected(std::move(extracted).error());
            continue;
        }
        // A jar that a processor will run is always checked by its SHA-1 when one is known,
        // so a file that merely has the right size is never executed.
        const bool by_sha1 = strict || executed.count(library.name.text());
        // Passing no SHA-1 leaves the size as the criterion for a library that no client processor
        // runs, unless strict checking is on. The answer has two layers: an error ends the
        // install, while false means the file must be downloaded.
        auto valid = base::check_file(file, download.size, by_sha1 ? download.sha1 : std::nullopt, false);
        if (!valid) return unexpected(Error(std::move(valid).error()));
        if (*valid) continue;
        // The download is renamed into this folder, which must lie beneath the libraries.
        if (auto made = libraries_dir.make_parent(relative); !made) return unexpected(Error(std::move(made).error()));
        download::Entry& entry = batch.push(download.url, file);
        // The expected size and SHA-1 go with the entry in every case, even when the check of the
        // existing file above left the SHA-1 out.
        entry.size = download.size;
        entry.sha1 = download.sha1;
    }
    if (!batch.empty()) {
        auto progress = download_progress_adapter(run.handler);
        // Two kinds of failure are told apart: no result at all means the batch itself could not
        // run, while a result with errors means that single entries failed.
        auto result = batch.download(progress);
        if (!result) return unexpected(Error(Error::download_libraries(result.error())));
        if (!result->errors.empty()) return unexpected(Error(base::Error::batch_failed(std::move(*result))));
    }
    return libraries;
}

// Follows a modern profile. The version document is read first, so that a missing or malformed one
// is reported before libraries are fetched and processors started. The libraries come next, then
// the data values, then the processors that use both.
expected<base::BoxedVersionMetadata, Error> modern_profile(Run& run, const ModernInstallProfile& profile) {
    // The game installed earlier and the client jar path both belong to the target's version, so a
    // profile for another game version cannot be followed.
    if (profile.minecraft != run.target.game_version) return unexpected(Error(InstallerProfileIncoherent{}));
    std::string_view json_entry = profile.json;
    // The profile may write the entry with a leading "/", while the archive lookup uses the name
    // without it: "/version.json" is looked up as "version.json".
    if (!json_entry.empty() && json_entry.front() == '/') json_entry.remove_prefix(1);
    const zip::Entry* found = run.archive->find(json_entry);
    if (!found) return unexpected(Error(InstallerVersionMetadataNotFound{}));
    auto reader = run.archive->open_entry(*found);
    if (!reader) return unexpected(Error(InstallerVersionMetadataNotFound{}));
    auto doc = base::deserialize_boxed_version_metadata_zip(*reader);
    if (!doc) return unexpected(entry_json_error(doc.error(), json_entry, run.installer_file));

    run.send(Event(InstallerLibrariesFetching{}));
    // Only some profiles name an artifact of their own; it is extracted from the installer to the
    // place its coordinate gives.
    if (profile.path) {
        base::ConfinedDir libraries_dir(run.libraries_dir);
        auto extracted = extract_installer_library(*run.archive, run.installer_file, *profile.path, libraries_dir,
                                                   profile.path->file());
        if (!extracted) return unexpected(std::move(extracted).error());
    }
    auto libraries = fetch_libraries(run, profile);
    if (!libraries) return unexpected(std::move(libraries).error());
    run.send(Event(InstallerLibrariesFetched{}));

    auto data = build_data_map(profile.data, DataPlaces{*run.archive, run.installer_file, run.tmp_dir, run.client_jar,
                                                        run.libraries_dir, run.target.game_version});
    if (!data) return unexpected(std::move(data).error());
    // Libraries and data are locals of this function and must stay alive until run_processors has
    // returned.
    const ProcessorRun processors{run.handler, run.java, *libraries, *data, run.libraries_dir,
                                  run.target.check_outputs, run.lock_fd};
    if (auto done = run_processors(processors, profile.processors); !done) return unexpected(std::move(done).error());
    return std::move(*doc);
}

// Read is one of the two profile readers. It receives the opened entry and returns either the
// Profile or a JSON error, which is given the entry name and installer path here.
template <class Profile, class Read>
expected<Profile, Error> read_profile(Run& run, Read read) {
    auto reader = run.archive->open_entry(profile_entry);
    if (!reader) return unexpected(Error(InstallerProfileNotFound{}));
    auto profile = read(*reader);
    if (!profile) return unexpected(entry_json_error(profile.error(), profile_entry, run.installer_file));
    return std::move(*profile);
}

// The target decides which format is read; it is not detected from the archive. In both branches
// the profile is parsed before the libraries folder is touched, and that folder is resolved before
// anything is written into it.
expected<base::BoxedVersionMetadata, Error> follow_profile(Run& run) {
    if (run.target.legacy) {
        auto profile = read_profile<LegacyInstallProfile>(run, read_legacy_install_profile);
        if (!profile) return unexpected(std::move(profile).error());
        if (auto dir = canonical_libraries(run); !dir) return unexpected(std::move(dir).error());
        return legacy_profile(run, std::move(*profile));
    }
    auto profile = read_profile<ModernInstallProfile>(run, read_modern_install_profile);
    if (!profile) return unexpected(std::move(profile).error());
    if (auto dir = canonical_libraries(run); !dir) return unexpected(std::move(dir).error());
    return modern_profile(run, *profile);
}

}  // namespace

expected<void, Error> Installer::run_installer(Handler& handler, moj::Installer& mojang, const InstallTarget& target,
                                               std::string_view version_id, InstallReason reason, int lock_fd) {
    // The id names the temporary folder and the version's own folder.
    if (auto id = base::check_path_component(version_id); !id) return unexpected(Error(std::move(id).error()));
    // This is positional initialization: the five empty braces stand for installer_file through
    // client_jar, so a change in the order of Run's members must be repeated here.
    Run run{handler, mojang, target, lock_fd, platform::temp_dir() / std::string(version_id), {}, {}, {}, {}, {}};
    run.installer_file = run.tmp_dir / "installer.jar";
    run.send(Event(Installing{run.tmp_dir, reason}));
    // The folder's name is predictable in a shared place: it must be ours alone.
    if (auto dir = platform::ensure_private_dir(run.tmp_dir); !dir)
        return unexpected(Error(base::Error::io_file(std::move(dir).error(), run.tmp_dir)));

    const std::string_view version = target.gav.version();
    run.send(Event(FetchInstaller{version}));
    // The installer comes before the game, so a loader version that does not exist fails before
    // the larger game install begins.
    if (auto done = download_installer(run); !done) return done;
    run.send(Event(FetchedInstaller{version}));
    run.send(Event(GameInstalling{}));
    if (auto done = install_game(run); !done) return done;

    const fs::path& versions = mojang.base.versions_dir;
    // For game version 1.20.1 this is versions/1.20.1/1.20.1.jar.
    run.client_jar = versions / target.game_version / (target.game_version + ".jar");
    const fs::path metadata_file = versions / std::string(version_id) / (std::string(version_id) + ".json");

    // The document's own id is replaced below by version_id, so that it agrees with the folder and
    // file name it is written under.
    auto doc = follow_profile(run);
    if (!doc) return unexpected(std::move(doc).error());
    (*doc)->id = std::string(version_id);
    // Reached only when each earlier step has succeeded, so a failed run does not write a version
    // document for an incomplete install.
    if (auto written = base::write_version_metadata(metadata_file, **doc); !written)
        return unexpected(Error(std::move(written).error()));
    run.send(Event(Installed{}));
    return {};
}

}  // namespace qls::forge

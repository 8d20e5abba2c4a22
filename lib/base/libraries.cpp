#include "base/libraries.hpp"

#include <sys/stat.h>

#include "base/check_file.hpp"
#include "base/confined_dir.hpp"
#include "base/hierarchy.hpp"
#include "base/queue_download.hpp"
#include "base/safe_path.hpp"

namespace qls::base {
namespace {

// A library nobody can download must be there already, as a file (links followed).
bool is_plain_file(const std::filesystem::path& file) {
    // Any failure of stat, such as a missing file or a parent that cannot be searched, answers
    // false, which the caller reports as LibraryNotFound.
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

expected<void, Error> check_library(const Installer& installer, const LoadedLibrary& library,
                                    download::Batch& batch, ConfinedDir& libraries_dir, LibraryFiles& files) {
    auto file = library_file(installer.libraries_dir, library);
    if (!file) return unexpected(std::move(file.error()));
    // The document's size, and its SHA-1 under the strict check.
    const auto matches = [&](const FileDownload& d) {
        return check_file(*file, d.size, installer.strict_libraries_check ? d.sha1 : std::nullopt, false);
    };
    if (library.download) {
        const FileDownload& download = *library.download;
        auto valid = matches(download);
        if (!valid) return unexpected(std::move(valid.error()));
        if (!*valid) {
            // The download is renamed into this directory, which must lie beneath the libraries.
            const std::filesystem::path relative = library.path ? *library.path : library.gav.file();
            if (auto made = libraries_dir.make_parent(relative); !made) return unexpected(std::move(made.error()));
            queue_download(batch, download, *file);
        }
    } else if (!is_plain_file(*file)) {
        return unexpected(Error{LibraryNotFound{library.gav}});
    } else if (library.made_locally) {
        // A file cut short by a failed or killed installer run is as good as missing: the
        // loader's installer then runs again.
        auto valid = matches(*library.made_locally);
        if (!valid) return unexpected(std::move(valid.error()));
        if (!*valid) return unexpected(Error{LibraryNotFound{library.gav}});
    }
    (library.natives ? files.natives_files : files.class_files).push_back(std::move(*file));
    return {};
}

}  // namespace

expected<std::filesystem::path, Error> library_file(const std::filesystem::path& libraries_dir,
                                                    const LoadedLibrary& library) {
    if (!library.path) return library.gav.file_in(libraries_dir);
    // The check must come before the join: an absolute path on the right of operator/ would
    // replace libraries_dir altogether.
    if (auto safe = check_relative_path(*library.path); !safe) return unexpected(std::move(safe.error()));
    return libraries_dir / *library.path;
}

expected<LibraryFiles, Error> load_libraries(const Installer& installer, Handler& handler,
                                             std::span<const HierarchyVersion> hierarchy,
                                             const FeatureSet& features, const std::filesystem::path& client_jar,
                                             download::Batch& batch) {
    handler.on_event(LoadLibraries{});
    auto libraries = resolve_libraries(hierarchy, features);
    if (!libraries) return unexpected(std::move(libraries.error()));
    handler.on_event(FilterLibraries{*libraries});
    handler.on_event(LoadedLibraries{*libraries});

    LibraryFiles files;
    ConfinedDir libraries_dir(installer.libraries_dir);
    batch.confine(installer.libraries_dir);
    for (const LoadedLibrary& library : *libraries) {
        if (auto checked = check_library(installer, library, batch, libraries_dir, files); !checked)
            return unexpected(std::move(checked.error()));
    }
    handler.on_event(FilterLibrariesFiles{files.class_files, files.natives_files});
    handler.on_event(LoadedLibrariesFiles{files.class_files, files.natives_files});

    if (hierarchy_has_arguments(hierarchy)) {
        files.class_files.push_back(client_jar);
    } else {
        files.class_files.insert(files.class_files.begin(), client_jar);
    }
    return files;
}

}  // namespace qls::base

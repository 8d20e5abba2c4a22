#pragma once
// The library step: the `libraries` of the hierarchy resolved on this platform (rules,
// natives classifiers, one entry per coordinate without its version, child first), each
// library file checked or queued, and the class-path and natives file lists.
#include <filesystem>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "core/expected.hpp"
#include "download/entry.hpp"

namespace qls::base {

// Walks the hierarchy child first and each version's libraries in order. A natives
// library without a "linux" entry, or one whose rules do not allow it, is left out; so is
// a library whose group, artifact, classifier and extension an earlier one already had.
// Fails only when a natives classifier makes no valid coordinate.
expected<std::vector<LoadedLibrary>, Error> resolve_libraries(std::span<const HierarchyVersion> hierarchy,
                                                              const FeatureSet& features);

// The file of a resolved library below `libraries_dir`: its explicit path (refused with
// the unsafe-path error when it could leave the directory) or its Maven path.
expected<std::filesystem::path, Error> library_file(const std::filesystem::path& libraries_dir,
                                                    const LoadedLibrary& library);

struct LibraryFiles {
    std::vector<std::filesystem::path> class_files;    // the client jar included
    std::vector<std::filesystem::path> natives_files;
};

// The whole step: LoadLibraries, resolution, FilterLibraries and LoadedLibraries; every
// library file checked (size, and SHA-1 with strict_libraries_check) and queued into
// `batch` when it has a download, else required to be a regular file (LibraryNotFound);
// FilterLibrariesFiles and LoadedLibrariesFiles; then `client_jar` joins the class files,
// last when some version has `arguments`, first otherwise.
expected<LibraryFiles, Error> load_libraries(const Installer& installer, Handler& handler,
                                             std::span<const HierarchyVersion> hierarchy,
                                             const FeatureSet& features, const std::filesystem::path& client_jar,
                                             download::Batch& batch);

}  // namespace qls::base

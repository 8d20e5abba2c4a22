#pragma once
// Copying entries of an installer archive to files. The archive is never changed; a
// destination is replaced only once its new content is complete (a temporary file beside
// it is renamed over it), so an interrupted copy never leaves a cut-off jar behind.
#include <filesystem>
#include <string_view>

#include "base/confined_dir.hpp"
#include "core/expected.hpp"
#include "forge/error.hpp"
#include "maven/gav.hpp"
#include "zip/archive.hpp"

namespace qls::forge {

// The entry's uncompressed content to `relative` beneath `dir`, its missing parent folders
// created; the path is resolved as the tree is on disk, and one leading out of `dir` is the
// unsafe-path error. `installer_file` only names the archive in error texts. A missing or
// unopenable entry is `InstallerFileNotFound`; folder, file, read and write failures are
// internal errors.
expected<void, Error> extract_installer_entry(const zip::Archive& archive, const std::filesystem::path& installer_file,
                                              std::string_view entry, base::ConfinedDir& dir,
                                              const std::filesystem::path& relative);

// The entry "maven/" + the coordinate's repository path to `relative` beneath the libraries
// folder, with the results above.
expected<void, Error> extract_installer_library(const zip::Archive& archive,
                                                const std::filesystem::path& installer_file, const maven::Gav& gav,
                                                base::ConfinedDir& libraries_dir, const std::filesystem::path& relative);

}  // namespace qls::forge

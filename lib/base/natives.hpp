#pragma once
// The natives directory of an install: bin/<version>-<UUID of the file set>, filled with the
// native libraries of the natives files (extracted flat from jar and zip archives, other
// files copied). Every file in it is replaced through a temporary file and a rename, so a
// game still running from the same directory keeps the libraries it has mapped.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/expected.hpp"
#include "core/uuid.hpp"
#include "platform/canonical_path.hpp"

namespace qls::base {

// Namespace of the version-5 UUIDs that name natives directories.
inline constexpr Uuid natives_namespace{Uuid::Bytes{0x8d, 0xf5, 0xa4, 0x64, 0x38, 0xde, 0x11, 0xec, 0xaa, 0x66,
                                                    0x3f, 0xd6, 0x36, 0xee, 0x2e, 0xd7}};

// "<version>-<uuid>": the version-5 UUID (hyphenated, lower case) of the path texts of every
// class file and then every natives file, concatenated without separators. The paths are
// expected canonical, so one file set always gives one name.
std::string natives_dir_name(std::string_view version, std::span<const std::filesystem::path> class_files,
                             std::span<const std::filesystem::path> natives_files);

// Replaces every path by its canonical form, in order; the first failure is `Internal` with
// origin "canonicalize: " + path. The folders they share are resolved once across calls with
// one `paths`.
expected<void, Error> canonicalize_files(std::vector<std::filesystem::path>& files, platform::CanonicalPaths& paths);

// The file name under which an archive entry is extracted, or nothing when the entry is
// left alone. The name is read as a path in which "/" and "\" both separate parts: a root,
// a drive or a network prefix, a ".." with nothing left to remove, a NUL byte or a directory
// entry leave it alone; "." parts are dropped and ".." removes the component before it. Only a
// last part ending in ".dll", ".so" or ".dylib" (case as written) is extracted, and only
// under that last part: the entry's directories are not recreated.
struct NativesEntryTarget {
    std::string entry;      // the normalized entry path ("/"-joined parts), for error texts
    std::string file_name;  // its last part
};
std::optional<NativesEntryTarget> natives_entry_target(std::string_view entry_name);

// Whether a file name is that of a native library: its extension is "dll", "so" or
// "dylib" (case as written; a dot that starts the name begins no extension).
bool is_native_library(std::string_view file_name);

// Whether a natives file is read as an archive: its extension is "jar" or "zip".
bool is_natives_archive(std::string_view file_name);

// The name a natives file that is not an archive is copied under: cut after the last
// dot-separated part equal to "so" (libfoo.so.1.2 becomes libfoo.so); otherwise whole.
std::string natives_copy_name(std::string_view file_name);

// Extracts every entry that natives_entry_target names from the archive into `dir`, whose
// open descriptor is `dir_fd` (files are made in it, never through a path that a link could
// turn). Failures: `Internal` with origin the archive's path (open, directory or an entry
// unreadable), the target's path (not creatable), "extract: ..." (entry content).
expected<void, Error> extract_natives_archive(const std::filesystem::path& dir, int dir_fd,
                                              const std::filesystem::path& archive);

// Extracts (archives) or copies (other files) every natives file into `dir` (open as
// `dir_fd`), in order. Failures: those of extract_natives_archive, and "copy: " + source +
// ", to: " + destination for the other files.
expected<void, Error> fill_natives_dir(const std::filesystem::path& dir, int dir_fd,
                                       std::span<const std::filesystem::path> natives_files);

// The whole natives step: canonicalizes both lists in place (class files with the client
// jar first, then natives files), creates bin_dir/<natives_dir_name> with its parents
// (reused when it exists; a link there that leads out of bin_dir is the unsafe-path error)
// and fills it. Returns the directory.
expected<std::filesystem::path, Error> extract_natives(const std::filesystem::path& bin_dir, std::string_view version,
                                                       std::vector<std::filesystem::path>& class_files,
                                                       std::vector<std::filesystem::path>& natives_files);

}  // namespace qls::base

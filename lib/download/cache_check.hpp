#pragma once
// Finding the cached copy of a download: the side file's meta and the data file, when
// the file still has the recorded length and SHA-1.
#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "download/cache_meta.hpp"
#include "download/file_handle.hpp"
#include "runtime/task.hpp"

#include <filesystem>
#include <optional>

namespace qls::download {

struct CachedFile {
    CacheMeta meta;
    FileHandle file;  // read-only, at offset 0; length and SHA-1 match the meta
};

// The side file of a download: the file's path text with ".cache" appended.
std::filesystem::path side_file_path(const std::filesystem::path& file);

// Nothing when the side file or the data file is missing, the side file is unusable, or
// the data file differs from it; an I/O error for any other failure to open, move in or
// read the files. Runs on the loop's worker threads.
runtime::Task<expected<std::optional<CachedFile>, AnyError>> check_cache(std::filesystem::path file,
                                                                         std::filesystem::path side);

// The same check, blocking the calling thread.
expected<std::optional<CachedFile>, AnyError> check_cache_blocking(const std::filesystem::path& file,
                                                                   const std::filesystem::path& side);

}  // namespace qls::download

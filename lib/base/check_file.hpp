#pragma once
// The check every installer layer makes before it queues a download: does a file exist
// with the expected size and, when one is known, the expected SHA-1?
#include "base/error.hpp"
#include "core/expected.hpp"
#include "core/sha1.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qls::base {

// Whether `file` is valid. Without `sha1` only its metadata is read (a directory passes
// like a file); with `sha1` a file of another size than `size` is answered false without
// being read, else its whole content is hashed. A missing file answers `missing_ok`; any
// other failure is `Internal` with origin "check file: " + path. Nothing is ever removed.
expected<bool, Error> check_file(const std::filesystem::path& file, std::optional<std::uint32_t> size,
                                 const std::optional<Sha1>& sha1, bool missing_ok);

// The same check of `name` relative to the open directory `dir` (whose path is `dir_path`,
// used only in an error), so that many files of one tree cost one lookup each.
expected<bool, Error> check_file_at(int dir, const std::filesystem::path& dir_path, const char* name,
                                    std::optional<std::uint32_t> size, const std::optional<Sha1>& sha1,
                                    bool missing_ok);

}  // namespace qls::base

#pragma once
// Writes a version document as a compact version JSON file (members in declaration order, no
// whitespace). A file that already exists is replaced whole, and only once the new document is
// completely on disk: it is written to a temporary file beside it and renamed over it, so a
// failure or crash never leaves a cut-off document where a good one stood.
#include <filesystem>

#include "base/error.hpp"
#include "base/version_metadata.hpp"
#include "core/expected.hpp"

namespace qls::base {

// Creates the missing parent directories. Failures: `Error::io_file` with the parent directory
// (it cannot be created) or with `file` (the file cannot be created, flushed or put in
// place); `Error::json_file` with `file` when the document cannot be written (a write of the
// buffer fails on the way, or a library path is not UTF-8), naming the value being written.
expected<void, Error> write_version_metadata(const std::filesystem::path& file, const VersionMetadata& doc);

}  // namespace qls::base

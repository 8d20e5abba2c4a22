#pragma once
// Opening a document for reading, with "does not exist" told apart from other failures. A
// FIFO or a device at its name is refused, never waited on.
#include <filesystem>

#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::base {

// The open file, or the failure (ENOENT for a missing file; platform::open_regular_error words it).
expected<platform::UniqueFd, int> open_read(const std::filesystem::path& file);

}  // namespace qls::base

#pragma once
// Opening a document for reading, with "does not exist" told apart from other failures.
#include <filesystem>

#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::base {

// The open file, or the errno value of the failure (ENOENT for a missing file).
expected<platform::UniqueFd, int> open_read(const std::filesystem::path& file);

}  // namespace qls::base

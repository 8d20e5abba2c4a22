#pragma once
// Where URL-keyed cached downloads live.
#include <filesystem>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// The "quillstone-cache" folder of the per-user cache folder (not created here: the
// download creates it with the file's other parents). Without a per-user cache folder,
// the private temporary folder "quillstone-cache-<uid>", created 0700 now; its error
// when that folder is refused.
expected<std::filesystem::path, AnyError> url_cache_dir();
// The folder url_cache_dir gives, neither created nor checked: what a refusal is about.
std::filesystem::path url_cache_dir_path();

}  // namespace qls::platform

#pragma once
// `Internal` errors of the file steps after the download batch that the shared constructors
// of base::Error do not cover: copies and links.
#include <filesystem>

#include "base/error.hpp"
#include "core/any_error.hpp"

namespace qls::base::step_error {

// Origin: "copy: " + source + ", to: " + destination.
Error copy(AnyError io_error, const std::filesystem::path& source, const std::filesystem::path& destination);
// Origin: "hard link: " + existing + ", to: " + link; `existing` as the caller words it
// (a file's path, or a runtime link's target text as written).
Error hard_link(AnyError io_error, const std::filesystem::path& existing, const std::filesystem::path& link);

}  // namespace qls::base::step_error

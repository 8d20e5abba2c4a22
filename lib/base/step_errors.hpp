#pragma once
// `Internal` errors of the file steps after the download batch (natives, legacy asset trees,
// runtime links, launch paths), each with the origin text naming the failed operation.
#include <filesystem>

#include "base/error.hpp"
#include "core/any_error.hpp"
#include "zip/zip_error.hpp"

namespace qls::base::step_error {

// Origin: the archive's path.
Error zip_file(const zip::ZipError& zip_error, const std::filesystem::path& archive);
// Origin: "create dir: " + path.
Error create_dir(AnyError io_error, const std::filesystem::path& dir);
// Origin: "canonicalize: " + path.
Error canonicalize(AnyError io_error, const std::filesystem::path& path);
// Origin: "extract: " + entry + ", from: " + archive + ", to: " + file.
Error extract(AnyError io_error, const std::filesystem::path& entry, const std::filesystem::path& archive,
              const std::filesystem::path& file);
// Origin: "copy: " + source + ", to: " + destination.
Error copy(AnyError io_error, const std::filesystem::path& source, const std::filesystem::path& destination);
// Origin: "hard link: " + existing + ", to: " + link; `existing` as the caller words it
// (a file's path, or a runtime link's target text as written).
Error hard_link(AnyError io_error, const std::filesystem::path& existing, const std::filesystem::path& link);

}  // namespace qls::base::step_error

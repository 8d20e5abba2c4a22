#pragma once
// base::Error: the base installer's failure. The variants are in tag order; none carries a
// display text (the front end words them). `Internal` boxes any other failure together
// with a short text naming the failed operation.
#include "base/jvm_not_found.hpp"
#include "core/any_error.hpp"
#include "core/false_positive.hpp"
#include "download/entry.hpp"
#include "maven/gav.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include "json/error.hpp"
#include <variant>

namespace qls::zip {
struct ZipError;
}

namespace qls::base {

// A version id occurs twice in the inheritsFrom chain.
struct HierarchyLoop {
    std::string version;
};
// A version's JSON file does not exist (after the optional retry); empty for an empty root id.
struct VersionNotFound {
    std::string version;
};
// The asset index file is missing and nothing says where to download it.
struct AssetsNotFound {
    std::string id;
};
// No version gives a client download and the client jar does not exist.
struct ClientNotFound {};
// A library without download whose file does not exist.
struct LibraryNotFound {
    maven::Gav gav;
};
// No version of the hierarchy names a main class.
struct MainClassNotFound {};
// The handler cancelled before the downloads started.
struct DownloadResourcesCancelled {};
// At least one download entry failed; a single immediate download comes as a batch of one.
struct Download {
    download::BatchResult batch;
};
struct Internal {
    AnyError error;      // the source error, whole
    std::string origin;  // what failed: a path, or "create dir: " + path, ...
};

// GCC 12 at -O2 and above warns, wrongly, that members of an alternative "may be used
// uninitialized" where it inlines the implicit move of this variant (through std::expected and
// the errors that wrap this one): it follows the move of alternatives the variant does not hold.
// Covering the class head covers those implicit members and nothing else.
QLS_IGNORE_GCC_WARNING("-Wmaybe-uninitialized")
struct Error {
QLS_IGNORE_GCC_WARNING_END
    std::variant<HierarchyLoop, VersionNotFound, AssetsNotFound, ClientNotFound, LibraryNotFound, JvmNotFound,
                 MainClassNotFound, DownloadResourcesCancelled, Download, Internal>
        value;

    // Each gives `Internal` with the source error and an origin naming the operation; paths
    // are shown by `display_path`.
    // Origin: the file's path (open and read failures, unsafe relative paths).
    static Error io_file(AnyError io_error, const std::filesystem::path& file);
    // Origin: the archive's path.
    static Error zip_file(const zip::ZipError& zip_error, const std::filesystem::path& archive);
    // Origin: "create dir: " + path.
    static Error create_dir(AnyError io_error, const std::filesystem::path& dir);
    // Origin: "canonicalize: " + path.
    static Error canonicalize(AnyError io_error, const std::filesystem::path& path);
    // Origin: "extract: " + entry + ", from: " + archive + ", to: " + file.
    static Error extract(AnyError io_error, const std::filesystem::path& entry, const std::filesystem::path& archive,
                         const std::filesystem::path& file);
    // Origin: "download resources"; the batch download could not start (no HTTP client).
    static Error download_resources(const http::Error& error);
    // `Download` with the batch's failures; but a file whose folder was found on disk to lead
    // out of its confining folder (Batch::confine) as it was downloaded is the unsafe-path
    // error with that file as origin, as when the link is found before the download.
    static Error batch_failed(download::BatchResult batch);
    // Origin: the URL-keyed cache folder, which was refused (nothing was downloaded).
    static Error cache_folder(AnyError error);

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }

    // `Internal` with the JSON error (and the path of the offending value) boxed and the
    // file path's display text as origin.
    static Error json_file(json::JsonPathError json_error, const std::filesystem::path& file);
};

// A path as shown to people: its bytes, with anything that is not UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace qls::base

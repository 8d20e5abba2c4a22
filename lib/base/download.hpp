#pragma once
// Downloadable files: `FileDownload` (url, optional size and SHA-1; "Download" in JSON texts) in
// its direct form, and the two records of a version document that hold a download's members in
// their own object. (`base::Download` is the installer's failed-download error.)
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "core/sha1.hpp"
#include "json/record.hpp"
#include "json/sha1.hpp"

namespace qls::base {

// The file's address, and its length and digest when the document gives them.
struct FileDownload {
    std::string url;                   // kept as read, never checked as an address
    std::optional<std::uint32_t> size;  // none: not checked
    std::optional<Sha1> sha1;           // none: not checked
    bool operator==(const FileDownload&) const = default;
};

// One library file; `path` is relative to the libraries directory, as read (unchecked here).
struct VersionLibraryDownload {
    std::optional<std::filesystem::path> path;
    FileDownload download;
    bool operator==(const VersionLibraryDownload&) const = default;
};

// A logging configuration file: `id` is its file name.
struct VersionLoggingFile {
    std::string id;
    FileDownload download;
    bool operator==(const VersionLoggingFile&) const = default;
};

// The `downloads` member of a version document (the installer uses "client"). Ordered, so the
// written form is stable; nothing relies on the order.
using VersionDownloads = std::map<std::string, FileDownload>;

}  // namespace qls::base

template <>
struct qls::json::Record<qls::base::FileDownload> {
    using T = qls::base::FileDownload;
    static constexpr std::string_view name = "Download";
    static constexpr auto members = std::make_tuple(json::required("url", &T::url),
                                                    json::optional("size", &T::size).write_null(),
                                                    json::optional("sha1", &T::sha1).write_null());
};

template <>
struct qls::json::Record<qls::base::VersionLibraryDownload> {
    using T = qls::base::VersionLibraryDownload;
    static constexpr std::string_view name = "VersionLibraryDownload";
    static constexpr auto members =
        std::make_tuple(json::optional("path", &T::path).write_null(), json::flatten(&T::download));
};

template <>
struct qls::json::Record<qls::base::VersionLoggingFile> {
    using T = qls::base::VersionLoggingFile;
    static constexpr std::string_view name = "VersionLoggingFile";
    static constexpr auto members = std::make_tuple(json::required("id", &T::id), json::flatten(&T::download));
};

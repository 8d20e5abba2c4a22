/*
 * Builds the installer's errors, mostly Internal values that pair a source error with a text
 * saying what failed. Paths in those texts pass through display_path, so they are valid UTF-8
 * whatever bytes the file system holds. batch_failed differs: it looks inside a failed batch to
 * choose between two kinds of error.
 */
#include "base/error.hpp"
#include "core/utf8.hpp"
#include "platform/beneath.hpp"
#include "platform/cache_folder.hpp"
#include "zip/zip_error.hpp"

namespace qls::base {

std::string display_path(const std::filesystem::path& path) {
    const std::string& s = path.native();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence(std::string_view(s).substr(i), bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte so that the scan can pick up again at the next valid character:
            // 'a', FF, FE, 'b' becomes 'a', two marks, 'b'.
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}
Error Error::io_file(AnyError io_error, const std::filesystem::path& file) {
    return Error{Internal{std::move(io_error), display_path(file)}};
}
Error Error::batch_failed(download::BatchResult batch) {
    // Serves as a pattern: an entry's error counts as the unsafe-path one when its kind, I/O kind
    // and text all equal this one's.
    const AnyError unsafe = platform::unsafe_path_io_error();
    // The first match decides the result, and the batch's other failures are then not reported.
    for (const std::size_t i : batch.errors) {
        const auto* failed = std::get_if<download::EntryError>(&batch.entries[i]);
        const auto* internal = failed ? failed->kind.get_if<download::EntryErrorKind::Internal>() : nullptr;
        if (internal && internal->error.kind() == unsafe.kind() && internal->error.io_kind() == unsafe.io_kind() &&
            internal->error.text() == unsafe.text())
            return io_file(internal->error, std::filesystem::path(failed->core.file));
    }
    // Moved only after the loop, whose pointers lead into the batch's entries.
    return Error{Download{std::move(batch)}};
}
Error Error::zip_file(const zip::ZipError& zip_error, const std::filesystem::path& archive) {
    return Error{Internal{zip::to_any_error(zip_error), display_path(archive)}};
}
Error Error::create_dir(AnyError io_error, const std::filesystem::path& dir) {
    return Error{Internal{std::move(io_error), "create dir: " + display_path(dir)}};
}
Error Error::canonicalize(AnyError io_error, const std::filesystem::path& path) {
    return Error{Internal{std::move(io_error), "canonicalize: " + display_path(path)}};
}
Error Error::extract(AnyError io_error, const std::filesystem::path& entry, const std::filesystem::path& archive,
                     const std::filesystem::path& file) {
    return Error{Internal{std::move(io_error), "extract: " + display_path(entry) + ", from: " + display_path(archive) +
                                                   ", to: " + display_path(file)}};
}
Error Error::cache_folder(AnyError error) {
    // The caller passes no path, so the folder's location is asked from the platform layer.
    return Error{Internal{std::move(error), display_path(platform::url_cache_dir_path())}};
}
Error Error::download_resources(const http::Error& error) {
    return Error{Internal{error.to_any(), "download resources"}};
}
}  // namespace qls::base

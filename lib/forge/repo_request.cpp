// Downloading a repository's metadata documents into the URL-keyed cache.
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>

#include "core/endpoints.hpp"
#include "core/utf8.hpp"
#include "download/entry.hpp"
#include "forge/repo.hpp"
#include "http/response.hpp"

namespace qls::forge {

namespace {

// Wraps a single entry's failure as a batch result, so callers see the same error shape as for a
// batch of two.
Error download_failed(download::EntryError failed) {
    return base::Error{base::Download{download::BatchResult::from_entry_error(std::move(failed))}};
}

// The document is held whole: its download and the read of its cached copy stop at the
// cap of a reply read whole, with the same body error.
void hold_whole(download::Entry& entry) {
    // The file must stay open after the download, because read_document reads through that handle
    // instead of opening the path again.
    entry.keep_open = true;
    entry.max_body = http::max_reply_size;
}

// The whole kept-open cache file, which must be UTF-8 text. Over the cap, it is its entry's
// failed download, which `failed` reports with the batch the entry was part of.
template <class Failed>
expected<std::string, Error> read_document(const download::EntrySuccess& done, const Failed& failed) {
    const std::filesystem::path& file = done.core.file;
    // A success without an open handle is reported as a bad descriptor on the file.
    if (!done.inner.handle) return unexpected(base::Error::io_file(AnyError::from_errno(EBADF), file));
    const int fd = done.inner.handle->fd();
    const auto too_large = [&] {
        return failed(download::EntryError{
            done.core,
            download::EntryErrorKind::from_http_error(http::body_too_large(http::max_reply_size, done.core.url))});
    };
    std::string text;
    struct stat st {};
    // The reported size serves only to refuse early and to reserve memory. When fstat fails or
    // reports 0, the loop below still reads the file and enforces the cap itself.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uintmax_t>(st.st_size) > http::max_reply_size) return unexpected(too_large());
        text.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A read interrupted by a signal has transferred nothing and is simply repeated.
            if (errno == EINTR) continue;
            return unexpected(base::Error::io_file(AnyError::from_errno(errno), file));
        }
        if (n == 0) break;
        // Compares with the room left instead of adding up: the text never exceeds the cap, so the
        // subtraction cannot wrap. A text of exactly the cap is accepted.
        if (static_cast<std::size_t>(n) > http::max_reply_size - text.size()) return unexpected(too_large());
        text.append(buf, static_cast<std::size_t>(n));
    }
    // Checked on the whole text, since a multi-byte character may be split between two reads.
    if (!is_valid_utf8(text))
        return unexpected(
            base::Error::io_file(AnyError::io(IoKind::invalid_data, "stream did not contain valid UTF-8"), file));
    return text;
}

expected<Repo, Error> request_forge() {
    std::string url = repo_url(LoaderKind::Forge) + std::string(forge_metadata_path);
    auto entry = download::Entry::new_cached(url);
    if (!entry) return unexpected(Error(base::Error::cache_folder(std::move(entry).error())));
    // Must precede the download, which is what the cap and the open handle apply to.
    hold_whole(*entry);
    download::NullProgress progress;
    auto result = entry->download(progress);
    // Once the error alternative is ruled out, the std::get below can take the success without
    // throwing.
    if (auto* failed = std::get_if<download::EntryError>(&result)) return unexpected(download_failed(std::move(*failed)));
    auto text = read_document(std::get<download::EntrySuccess>(result), download_failed);
    if (!text) return unexpected(std::move(text).error());
    return Repo(LoaderKind::Forge, std::move(*text));
}

expected<Repo, Error> request_neoforge() {
    constexpr std::string_view origin = "request neoforge repo";
    const std::string base = repo_url(LoaderKind::NeoForge);
    download::Batch batch;
    // The push order fixes the entry indices used below: 0 is the main document, 1 the legacy one.
    for (std::string_view path : {neoforge_metadata_path, neoforge_legacy_metadata_path}) {
        auto entry = batch.push_cached(base + std::string(path));
        if (!entry) return unexpected(Error(base::Error::cache_folder(std::move(entry).error())));
        hold_whole(**entry);
    }
    download::NullProgress progress;
    auto result = batch.download(progress);
    // Here the batch failed as a whole; failures of single entries arrive in the errors list, and
    // even one of them fails the request with the full batch result.
    if (!result) return unexpected(Error::internal(result.error().to_any(), std::string(origin)));
    if (!result->errors.empty()) return unexpected(Error(base::Error{base::Download{std::move(*result)}}));
    // A document's failure counts every entry of the batch.
    const auto failed_at = [&](std::size_t index) {
        // Builds the error callback for one document: it turns that entry from success into
        // failure, makes it the batch's only listed error and moves the entire result into the
        // error. The result is spent after that, so a call has to be followed by returning, as
        // both reads below do.
        return [&result, index](download::EntryError failed) {
            result->entries[index] = std::move(failed);
            result->errors = {index};
            return Error(base::Error{base::Download{std::move(*result)}});
        };
    };
    // The documents are read one after the other, so when both are unreadable the main one's error
    // is returned.
    auto text = read_document(std::get<download::EntrySuccess>(result->entries[0]), failed_at(0));
    if (!text) return unexpected(std::move(text).error());
    auto legacy = read_document(std::get<download::EntrySuccess>(result->entries[1]), failed_at(1));
    if (!legacy) return unexpected(std::move(legacy).error());
    return Repo(LoaderKind::NeoForge, std::move(*text), std::move(*legacy));
}

}  // namespace

// Any kind other than NeoForge gets the Forge repository, matching the choice in Repo::request.
std::string repo_url(LoaderKind kind) {
    return endpoint_url(kind == LoaderKind::NeoForge ? Endpoint::neoforge_maven : Endpoint::forge_maven);
}

expected<Repo, Error> Repo::request(LoaderKind kind) {
    return kind == LoaderKind::NeoForge ? request_neoforge() : request_forge();
}

}  // namespace qls::forge

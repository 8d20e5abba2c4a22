/*
 * Turns one cached download into a parsed manifest on the heap, reading the document through the
 * descriptor the download leaves open; the result can then be searched by id.
 */
#include "moj/manifest.hpp"

#include <string>
#include <utility>
#include <variant>

#include "core/endpoints.hpp"
#include "core/invariant.hpp"
#include "download/entry.hpp"
#include "http/response.hpp"
#include "json/json.hpp"

namespace qls::moj {

// Linear scan, so the first of several equal ids wins. The pointer leads into `versions`: it
// dangles once the manifest is destroyed or that vector reallocates.
const MojangManifestVersion* MojangManifest::find(std::string_view id) const {
    for (const MojangManifestVersion& v : versions)
        if (v.id == id) return &v;
    return nullptr;
}

expected<MojangManifest, json::JsonPathError> read_manifest_file(int fd) { return json::from_file<MojangManifest>(fd); }

expected<std::unique_ptr<MojangManifest>, base::Error> request_manifest(download::Handler& progress) {
    std::string url = endpoint_url(Endpoint::meta);
    url += manifest_path;
    auto entry = download::Entry::new_cached(url);
    if (!entry) return unexpected(base::Error::cache_folder(std::move(entry).error()));
    // The parse below reads from the handle this keeps in the result instead of reopening the
    // cache path; without a handle the invariant check after the download fails.
    entry->keep_open = true;
    entry->max_body = http::max_reply_size;  // read whole: an endless document stops here
    auto result = entry->download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result))
        return unexpected(base::Error{base::Download{download::BatchResult::from_entry_error(std::move(*failed))}});
    auto& done = std::get<download::EntrySuccess>(result);
    if (!done.inner.handle) broken_invariant("a kept-open download came back without its file");
    auto manifest = read_manifest_file(done.inner.handle->fd());
    if (!manifest) return unexpected(base::Error::json_file(std::move(manifest).error(), entry->file));
    return std::make_unique<MojangManifest>(std::move(*manifest));
}

}  // namespace qls::moj

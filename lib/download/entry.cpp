#include "download/entry.hpp"

#include "download/cache_meta.hpp"
#include "platform/cache_folder.hpp"

#include <openssl/evp.h>

namespace qls::download {

BatchResult BatchResult::from_entry_error(EntryError error) {
    BatchResult r;
    r.entries.reserve(1);
    r.entries.emplace_back(std::move(error));
    r.errors = {0};
    return r;
}

expected<Entry, AnyError> Entry::new_cached(std::string url) {
    auto dir = platform::url_cache_dir();
    if (!dir) return unexpected(std::move(dir).error());
    Sha1 digest{};
    unsigned len = 0;
    EVP_Digest(url.data(), url.size(), digest.data(), &len, EVP_sha1(), nullptr);
    Entry e(std::move(url), *dir / sha1_hex(digest));
    e.cache = true;
    return e;
}

Entry& Batch::push(std::string url, std::filesystem::path file) {
    return entries_.emplace_back(std::move(url), std::move(file));
}

expected<Entry*, AnyError> Batch::push_cached(std::string_view url) {
    auto entry = Entry::new_cached(std::string(url));
    if (!entry) return unexpected(std::move(entry).error());
    return &entries_.emplace_back(std::move(*entry));
}

}  // namespace qls::download

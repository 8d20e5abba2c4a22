/*
 * Builds entries and results, and runs a batch as packed records in stored_ plus the newest entry,
 * whole, in last_. Changes to the list of entries pass through settle(), which packs last_ and
 * marks view_ stale; entries() rebuilds view_ on demand.
 */
#include "download/entry.hpp"

#include "download/cache_meta.hpp"
#include "platform/cache_folder.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>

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

// Order is kept because last_ is packed before a newer entry takes its place. With last_ empty
// only the view is marked stale, so a second call in a row packs nothing twice.
void Batch::settle() {
    view_current_ = false;
    if (last_) stored_.push(*last_);
    last_.reset();
}

Entry& Batch::push(std::string url, std::filesystem::path file) {
    settle();
    return last_.emplace(std::move(url), std::move(file));
}

expected<Entry*, AnyError> Batch::push_cached(std::string_view url) {
    // Built before settle(), so a refused cache folder leaves the batch, and the reference to its
    // last entry, as they were.
    auto entry = Entry::new_cached(std::string(url));
    if (!entry) return unexpected(std::move(entry).error());
    settle();
    return &last_.emplace(std::move(*entry));
}

const std::vector<Entry>& Batch::entries() const {
    if (view_current_) {
        // A current view was built with last_ at its end, since a push would have marked it stale;
        // back() is therefore that same entry.
        if (last_) view_.back() = *last_;
        return view_;
    }
    view_.clear();
    view_.reserve(size());
    for (std::size_t i = 0; i < stored_.size(); ++i) view_.push_back(stored_.entry(i));
    if (last_) view_.push_back(*last_);
    view_current_ = true;
    return view_;
}

void Batch::confine(std::filesystem::path folder) {
    if (std::find(confining_.begin(), confining_.end(), folder) == confining_.end())
        confining_.push_back(std::move(folder));
}

std::vector<std::filesystem::path> Batch::take_confining() { return std::exchange(confining_, {}); }

EntryStore Batch::take_store() {
    settle();
    return std::exchange(stored_, {});
}

std::vector<Entry> Batch::take_entries() {
    const EntryStore store = take_store();
    std::vector<Entry> entries;
    entries.reserve(store.size());
    for (std::size_t i = 0; i < store.size(); ++i) entries.push_back(store.entry(i));
    return entries;
}

void Batch::restore_entries(std::vector<Entry> entries) {
    settle();
    // Whatever was queued meanwhile is dropped: the given entries replace the list.
    stored_.clear();
    for (const Entry& e : entries) stored_.push(e);
}

}  // namespace qls::download

/*
 * Packs entries into records whose texts are split at the last '/': each distinct leading part is
 * kept once in heads_, and the remaining names lie end to end in one arena. Records refer to both
 * by index, offset and length, so the arena can grow without disturbing them. Full texts and
 * entries are put together again on request.
 */
#include "download/entry_store.hpp"

#include "core/invariant.hpp"
#include "download/entry.hpp"

#include <limits>

namespace qls::download {

// The store keeps each member of an entry itself: a member added to Entry must be added to
// Record, push and entry() too, or a queued entry would lose it.
static_assert(sizeof(Entry) == 120, "Entry changed: keep the new member in EntryStore");

// Splits "libs/a/b.jar" into the head "libs/a/" and the rest "b.jar". A text without a '/' has an
// empty head, which gets an id like any other.
EntryStore::Text EntryStore::store(std::string_view text, const Text* reuse) {
    const std::size_t cut = text.rfind('/') + 1;  // 0 without a '/'
    const std::string_view head = text.substr(0, cut), rest = text.substr(cut);
    // Offsets into the arena are 32-bit. The check comes before anything is stored and counts the
    // rest even when it turns out to be shared.
    if (arena_.size() + rest.size() > std::numeric_limits<std::uint32_t>::max())
        broken_invariant("a batch's names outgrew its arena");
    Text t{};
    if (auto found = head_ids_.find(head); found != head_ids_.end()) {
        t.head = found->second;
    } else {
        // The id is the index the new head is about to take, so it must be read before the head is
        // added.
        t.head = static_cast<std::uint32_t>(heads_.size());
        head_ids_.emplace(heads_.emplace_back(head), t.head);
    }
    t.len = static_cast<std::uint32_t>(rest.size());
    // An asset's file is named like the last segment of its URL: the name is kept once.
    if (reuse && tail(*reuse) == rest) {
        t.tail = reuse->tail;
    } else {
        t.tail = static_cast<std::uint32_t>(arena_.size());
        arena_.append(rest);
    }
    return t;
}

void EntryStore::push(const Entry& entry) {
    Record r{};
    r.url = store(entry.url, nullptr);
    // The URL has to be stored first, because the file's name is compared with the URL's tail and
    // shares its bytes when they are equal.
    r.file = store(entry.file.native(), &r.url);
    // An absent value is stored as 0 and told apart by its flag, so an expected size of 0 stays
    // different from no expectation.
    r.size = entry.size.value_or(0);
    r.max_body = entry.max_body.value_or(0);
    if (entry.sha1) r.sha1 = *entry.sha1;
    r.flags = static_cast<std::uint8_t>((entry.size ? has_size : 0) | (entry.sha1 ? has_sha1 : 0) |
                                        (entry.cache ? cache : 0) | (entry.keep_open ? keep_open : 0) |
                                        (entry.executable ? executable : 0) |
                                        (entry.max_body ? has_max_body : 0));
    r.retry = entry.retry;
    records_.push_back(r);
}

void EntryStore::clear() noexcept {
    records_ = {};
    arena_ = {};
    head_ids_ = {};
    heads_ = {};
}

void EntryStore::append(const Text& text, std::string& out) const {
    out.append(heads_[text.head]).append(tail(text));
}

std::string EntryStore::url(std::size_t index) const {
    std::string out;
    append(records_[index].url, out);
    return out;
}

void EntryStore::append_file(std::size_t index, std::string& out) const { append(records_[index].file, out); }

std::string EntryStore::file_text(std::size_t index) const {
    std::string out;
    append_file(index, out);
    return out;
}

std::filesystem::path EntryStore::file(std::size_t index) const { return std::filesystem::path(file_text(index)); }

bool EntryStore::same_url(std::size_t a, std::size_t b) const {
    const Text &x = records_[a].url, &y = records_[b].url;
    // Each distinct head has one id and equal texts split at the same place, so comparing ids and
    // tails is enough and no string is built.
    return x.head == y.head && tail(x) == tail(y);
}

bool EntryStore::same_expectation(std::size_t a, std::size_t b) const {
    const Record &x = records_[a], &y = records_[b];
    constexpr std::uint8_t checks = has_size | has_sha1;
    // Both must expect the same kinds of check before values are compared: an entry with size 0
    // and one without a size hold the same number but do not match.
    if ((x.flags & checks) != (y.flags & checks)) return false;
    if ((x.flags & has_size) && x.size != y.size) return false;
    return !(x.flags & has_sha1) || x.sha1 == y.sha1;
}

std::optional<std::uint32_t> EntryStore::expected_size(std::size_t index) const {
    const Record& r = records_[index];
    if (r.flags & has_size) return r.size;
    return std::nullopt;
}

// The reverse of push: an optional member is set only when its flag is, so a stored 0 does not
// come back as a limit or a size.
Entry EntryStore::entry(std::size_t index) const {
    const Record& r = records_[index];
    Entry e(url(index), file(index));
    if (r.flags & has_size) e.size = r.size;
    if (r.flags & has_max_body) e.max_body = r.max_body;
    if (r.flags & has_sha1) e.sha1 = r.sha1;
    e.cache = (r.flags & cache) != 0;
    e.keep_open = (r.flags & keep_open) != 0;
    e.executable = (r.flags & executable) != 0;
    e.retry = r.retry;
    return e;
}

}  // namespace qls::download

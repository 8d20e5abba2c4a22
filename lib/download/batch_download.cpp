#include "download/batch_download.hpp"

#include "core/invariant.hpp"
#include "download/entry_download.hpp"
#include "download/entry_store.hpp"
#include "platform/open_regular.hpp"
#include "runtime/block_on.hpp"
#include "runtime/channel.hpp"
#include "runtime/notify.hpp"
#include "runtime/task_set.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unordered_map>
#include <utility>

namespace qls::download {
namespace {

using Finished = std::pair<std::size_t, EntryOutcome>;
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

runtime::Task<Finished> entry_task(http::Client client, Entry entry, runtime::Channel<std::uint32_t>& channel,
                                   std::size_t index, TargetDirs& dirs) {
    ChannelProgress progress(channel);
    EntryOutcome outcome = co_await download_entry(std::move(client), entry, progress, &dirs);
    co_return Finished(index, std::move(outcome));
}

// Calls `f` with each name of a path text; "." and empty names are dropped. ".." stays, as it
// may cross a link on disk and name another file than the text suggests.
template <class F>
void for_each_name(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('/'), text.size());
        const std::string_view name = text.substr(0, end);
        if (!name.empty() && name != ".") f(name);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::uint64_t target_hash(std::string_view file) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
    mix(file.starts_with('/') ? 1 : 0);
    for_each_name(file, [&](std::string_view name) {
        for (const char c : name) mix(static_cast<unsigned char>(c));
        mix('/');
    });
    return h;
}

bool same_target(std::string_view a, std::string_view b) {
    if (a.starts_with('/') != b.starts_with('/')) return false;
    std::vector<std::string_view> names;
    for_each_name(a, [&](std::string_view name) { names.push_back(name); });
    std::size_t at = 0;
    bool same = true;
    for_each_name(b, [&](std::string_view name) { same = same && at < names.size() && names[at++] == name; });
    return same && at == names.size();
}

// The entries grouped by the file they name, however its path is spelled: per entry, the
// next one of the batch naming the same file (or none), and whether it is the first.
struct Targets {
    std::vector<std::uint32_t> next;
    std::vector<bool> first;
};

Targets group_targets(const EntryStore& store) {
    const std::size_t n = store.size();
    if (n >= none) broken_invariant("a batch too large to index");
    Targets t{std::vector<std::uint32_t>(n, none), std::vector<bool>(n, false)};
    std::vector<std::uint32_t> last(n, none);  // per first entry, the group's last one
    std::unordered_multimap<std::uint64_t, std::uint32_t> firsts;
    firsts.reserve(n);
    std::string file, other;
    for (std::uint32_t i = 0; i < n; ++i) {
        file.clear();
        store.append_file(i, file);
        const std::uint64_t h = target_hash(file);
        std::uint32_t found = none;
        for (auto [it, end] = firsts.equal_range(h); it != end && found == none; ++it) {
            other.clear();
            store.append_file(it->second, other);
            if (same_target(file, other)) found = it->second;
        }
        if (found == none) {
            firsts.emplace(h, i);
            t.first[i] = true;
            last[i] = i;
        } else {
            t.next[last[found]] = i;
            last[found] = i;
        }
    }
    return t;
}

// Pending indices of the entries that download first, taken from the back: known sizes
// ascending, then the unsized ones.
std::vector<std::size_t> pending_order(const EntryStore& store, const Targets& targets) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < store.size(); ++i)
        if (targets.first[i]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&store](std::size_t a, std::size_t b) {
        const auto sa = store.expected_size(a);
        const auto sb = store.expected_size(b);
        return sa && (!sb || *sa < *sb);
    });
    return order;
}

bool is_check_failure(const EntryErrorKind& kind) {
    return kind.get_if<EntryErrorKind::InvalidSize>() || kind.get_if<EntryErrorKind::InvalidSha1>();
}

// Whether a later entry naming the same file as `owner` takes its outcome: only when what it
// reports would be true of it, its URL fetched and its own expectation applied. Otherwise it
// downloads itself once `owner` has ended.
bool shares(const EntryStore& store, std::size_t owner, std::size_t later, const EntryOutcome& outcome) {
    if (!store.same_url(owner, later)) return false;
    return outcome || !is_check_failure(outcome.error()) || store.same_expectation(owner, later);
}

// The outcome of an entry whose file another entry of the batch downloaded from the same URL:
// that one's result, held against this entry's own expectations.
EntryOutcome shared_outcome(const EntryOutcome& first, const Entry& entry) {
    if (!first) return unexpected(first.error());
    EntrySuccessInner inner;
    inner.size = first->size;
    inner.sha1 = first->sha1;
    if (entry.size && *entry.size != inner.size) return unexpected(EntryErrorKind::invalid_size());
    if (entry.sha1 && *entry.sha1 != inner.sha1) return unexpected(EntryErrorKind::invalid_sha1());
    if (entry.keep_open) {
        auto fd = platform::open_regular(AT_FDCWD, entry.file.c_str(), O_RDONLY);
        if (!fd) return unexpected(EntryErrorKind::internal(platform::open_regular_error(fd.error())));
        inner.handle = FileHandle(fd->release());
    }
    return inner;
}

EntryStore pack(const std::vector<Entry>& entries) {
    EntryStore store;
    for (const Entry& e : entries) store.push(e);
    return store;
}

}  // namespace

std::vector<std::size_t> start_order(const std::vector<Entry>& entries) {
    const EntryStore store = pack(entries);
    std::vector<std::size_t> order = pending_order(store, group_targets(store));
    std::reverse(order.begin(), order.end());
    return order;
}

runtime::Task<BatchResult> download_many(http::Client client, Handler& handler, std::size_t concurrency,
                                         std::vector<Entry> entries) {
    EntryStore store = pack(entries);
    entries = {};
    co_return co_await download_stored(std::move(client), handler, concurrency, std::move(store));
}

runtime::Task<BatchResult> download_stored(http::Client client, Handler& handler, std::size_t concurrency,
                                           EntryStore store) {
    if (concurrency == 0) broken_invariant("download_many with a concurrency of 0");
    const std::size_t n = store.size();
    const Targets targets = group_targets(store);
    std::vector<std::size_t> pending = pending_order(store, targets);
    std::uint32_t total_size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!targets.first[i]) continue;
        total_size += store.expected_size(i).value_or(0);
        for (std::size_t prev = i, j = targets.next[i]; j != none; prev = j, j = targets.next[j])
            if (!store.same_url(prev, j)) total_size += store.expected_size(j).value_or(0);
    }
    const std::uint32_t threshold = total_size / 1000;
    std::uint32_t size = 0;
    std::uint32_t last_reported = 0;
    handler.on_progress(0, static_cast<std::uint32_t>(n), 0, total_size);

    // Outcomes wait in compact form (a failure is rare and kept apart); the results, with
    // their texts, are assembled at the end, once the transfers' buffers are gone.
    std::vector<EntrySuccessInner> succeeded(n);
    std::vector<std::pair<std::size_t, EntryErrorKind>> failed;
    std::vector<bool> settled(n, false);
    auto settle = [&](std::size_t i, EntryOutcome outcome) {
        if (outcome) {
            succeeded[i] = std::move(*outcome);
        } else {
            failed.emplace_back(i, std::move(outcome).error());
        }
        settled[i] = true;
    };
    std::size_t finished = 0;
    TargetDirs dirs;  // outlives the tasks
    {
        runtime::Notify wake;
        runtime::Channel<std::uint32_t> channel(concurrency, &wake);
        runtime::TaskSet<Finished> tasks(&wake);
        while (finished < n) {
            while (tasks.size() < concurrency && !pending.empty()) {
                const std::size_t index = pending.back();
                pending.pop_back();
                tasks.spawn(entry_task(client, store.entry(index), channel, index, dirs));
            }
            bool entry_finished = false;
            for (;;) {
                if (auto done = tasks.try_take()) {
                    const std::size_t owner = done->first;
                    const EntryOutcome& outcome = done->second;
                    ++finished;
                    // Now, before a later download may replace the file a sharer opens.
                    for (std::uint32_t j = targets.next[owner]; j != none; j = targets.next[j]) {
                        if (!shares(store, owner, j, outcome)) {
                            pending.push_back(j);
                            break;
                        }
                        settle(j, shared_outcome(outcome, store.entry(j)));
                        ++finished;
                    }
                    settle(owner, std::move(done->second));
                    entry_finished = true;
                    break;
                }
                if (auto bytes = channel.try_recv()) {
                    size += *bytes;
                    break;
                }
                co_await wake.wait();
            }
            if (entry_finished || static_cast<std::uint32_t>(size - last_reported) >= threshold) {
                handler.on_progress(static_cast<std::uint32_t>(finished), static_cast<std::uint32_t>(n), size,
                                    total_size);
                last_reported = size;
            }
        }
    }

    std::sort(failed.begin(), failed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    BatchResult result;
    result.entries.reserve(n);
    result.errors.reserve(failed.size());
    auto next_failure = failed.begin();
    for (std::size_t i = 0; i < n; ++i) {
        if (!settled[i]) broken_invariant("download_many: an entry finished without a result");
        EntryCore core{store.url(i), store.file_text(i)};
        if (next_failure != failed.end() && next_failure->first == i) {
            result.errors.push_back(i);
            result.entries.emplace_back(EntryError{std::move(core), std::move(next_failure->second)});
            ++next_failure;
        } else {
            result.entries.emplace_back(EntrySuccess{std::move(core), std::move(succeeded[i])});
        }
    }
    co_return result;
}

expected<BatchResult, http::Error> Batch::download(Handler& handler) {
    auto client = http::shared_http_client();
    if (!client) return unexpected(std::move(client).error());
    return runtime::block_on(download_stored(std::move(*client), handler, batch_concurrency, take_store()));
}

}  // namespace qls::download

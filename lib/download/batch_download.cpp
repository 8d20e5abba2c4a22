#include "download/batch_download.hpp"

#include "core/invariant.hpp"
#include "download/entry_download.hpp"
#include "runtime/block_on.hpp"
#include "runtime/channel.hpp"
#include "runtime/notify.hpp"
#include "runtime/task_set.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <utility>

namespace qls::download {
namespace {

using Finished = std::pair<std::size_t, EntryOutcome>;
using SharedEntries = std::shared_ptr<const std::vector<Entry>>;

runtime::Task<Finished> entry_task(http::Client client, SharedEntries entries, runtime::Channel<std::uint32_t>& channel,
                                   std::size_t index, TargetDirs& dirs) {
    ChannelProgress progress(channel);
    EntryOutcome outcome = co_await download_entry(std::move(client), (*entries)[index], progress, &dirs);
    co_return Finished(index, std::move(outcome));
}

// One file however it is spelled: "." and empty components are dropped. ".." stays, as it
// may cross a link on disk and name another file than the text suggests.
std::filesystem::path target_key(const std::filesystem::path& file) {
    std::filesystem::path key;
    for (const std::filesystem::path& part : file) {
        if (part.empty() || part == ".") continue;
        key /= part;
    }
    return key;
}

// For each entry, the index of the first entry that names the same target: that one alone
// downloads it, so two entries never race on one file.
std::vector<std::size_t> target_owners(const std::vector<Entry>& entries) {
    std::map<std::filesystem::path, std::size_t> first;
    std::vector<std::size_t> owners(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) owners[i] = first.emplace(target_key(entries[i].file), i).first->second;
    return owners;
}

// Pending indices of the entries that download, taken from the back: known sizes
// ascending, then the unsized ones.
std::vector<std::size_t> pending_order(const std::vector<Entry>& entries, const std::vector<std::size_t>& owners) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (owners[i] == i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        const auto& sa = entries[a].size;
        const auto& sb = entries[b].size;
        return sa && (!sb || *sa < *sb);
    });
    return order;
}

// The outcome of an entry whose target another entry of the batch downloaded: that one's
// result, held against this entry's own expectations.
EntryOutcome shared_outcome(const EntryOutcome& first, const Entry& entry) {
    if (!first) return unexpected(first.error());
    EntrySuccessInner inner;
    inner.size = first->size;
    inner.sha1 = first->sha1;
    if (entry.size && *entry.size != inner.size) return unexpected(EntryErrorKind::invalid_size());
    if (entry.sha1 && *entry.sha1 != inner.sha1) return unexpected(EntryErrorKind::invalid_sha1());
    if (entry.keep_open) {
        const int fd = ::open(entry.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return unexpected(EntryErrorKind::internal(AnyError::from_errno(errno)));
        inner.handle = FileHandle(fd);
    }
    return inner;
}

}  // namespace

std::vector<std::size_t> start_order(const std::vector<Entry>& entries) {
    std::vector<std::size_t> order = pending_order(entries, target_owners(entries));
    std::reverse(order.begin(), order.end());
    return order;
}

runtime::Task<BatchResult> download_many(http::Client client, Handler& handler, std::size_t concurrency,
                                         std::vector<Entry> entries) {
    if (concurrency == 0) broken_invariant("download_many with a concurrency of 0");
    const std::size_t n = entries.size();
    const std::vector<std::size_t> owners = target_owners(entries);
    std::vector<std::size_t> pending = pending_order(entries, owners);
    std::vector<std::size_t> sharers(n, 0);  // per downloading entry, the later ones that share it
    std::uint32_t total_size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (owners[i] == i)
            total_size += entries[i].size.value_or(0);
        else
            ++sharers[owners[i]];
    }
    const std::uint32_t threshold = total_size / 1000;
    std::uint32_t size = 0;
    std::uint32_t last_reported = 0;
    handler.on_progress(0, static_cast<std::uint32_t>(n), 0, total_size);

    auto shared = std::make_shared<std::vector<Entry>>(std::move(entries));
    SharedEntries readonly = shared;
    std::vector<std::optional<EntryOutcome>> slots(n);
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
                tasks.spawn(entry_task(client, readonly, channel, index, dirs));
            }
            bool entry_finished = false;
            for (;;) {
                if (auto done = tasks.try_take()) {
                    finished += 1 + sharers[done->first];
                    slots[done->first] = std::move(done->second);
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
    readonly.reset();
    if (shared.use_count() != 1) broken_invariant("download_many: an entry task outlived the batch");

    BatchResult result;
    result.entries.reserve(n);
    // Before any result is moved out of its slot.
    for (std::size_t i = 0; i < n; ++i)
        if (owners[i] != i && slots[owners[i]]) slots[i] = shared_outcome(*slots[owners[i]], (*shared)[i]);
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = (*shared)[i];
        EntryCore core{std::move(e.url), std::move(e.file)};
        if (!slots[i]) broken_invariant("download_many: an entry finished without a result");
        if (*slots[i]) {
            result.entries.emplace_back(EntrySuccess{std::move(core), std::move(**slots[i])});
        } else {
            result.errors.push_back(i);
            result.entries.emplace_back(EntryError{std::move(core), std::move(*slots[i]).error()});
        }
    }
    result.errors.shrink_to_fit();
    co_return result;
}

expected<BatchResult, http::Error> Batch::download(Handler& handler) {
    auto client = http::shared_http_client();
    if (!client) return unexpected(std::move(client).error());
    return runtime::block_on(download_many(std::move(*client), handler, batch_concurrency, take_entries()));
}

}  // namespace qls::download

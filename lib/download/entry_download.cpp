/*
 * Carries one entry from request to finished file. download_entry either answers from the cached
 * copy or streams the reply through a PartFile, which hashes and writes on worker threads.
 * Failures before the PartFile exists return at once; those while filling or checking it gather in
 * `pending`, so one place discards it. Entry::download blocks on download_single, which adds the
 * progress reports and the entry's identity.
 */
#include "download/entry_download.hpp"

#include "download/cache_check.hpp"
#include "download/cache_meta.hpp"
#include "download/part_file.hpp"
#include "runtime/block_on.hpp"

#include <limits>

namespace qls::download {
namespace {

using Kind = EntryErrorKind;

EntryOutcome fail(Kind kind) { return unexpected(std::move(kind)); }

// Failures after which a cached copy still serves (the server could not be reached).
bool is_unreachable(const http::Error& e) { return e.is_timeout() || e.is_request() || e.is_connect(); }

// A body failure worth a new request.
bool is_retryable(const http::Error& e) { return e.is_timeout() || e.is_body(); }

// A validator is used only when it is printable ASCII (and tabs): stored from a response,
// and sent back from a side file (where a line end would add headers of its own).
bool is_visible_text(std::string_view value) {
    // Bytes from 0x80 up fail either way: negative, so below ' ', where char is signed, and above
    // '~' where it is not. An empty value passes.
    for (char c : value) {
        if (c != '\t' && (c < ' ' || c > '~')) return false;
    }
    return true;
}

std::optional<std::string> validator(const http::Response& response, std::string_view name) {
    auto value = response.header(name);
    if (!value || !is_visible_text(*value)) return std::nullopt;
    return std::string(*value);
}

void add_validator(http::Request& request, const char* header, const std::optional<std::string>& value) {
    if (value && is_visible_text(*value)) request.headers.emplace_back(header, *value);
}

// A cached copy is held to the cap of a new body, so an oversized copy is never read whole.
EntryOutcome from_cached(CachedFile cached, const Entry& entry) {
    // The cap is inclusive: with max_body 1000 a copy of 1000 bytes is served and one of 1001
    // fails.
    if (entry.max_body && cached.meta.size > *entry.max_body)
        return fail(Kind::from_http_error(http::body_too_large(*entry.max_body, entry.url)));
    const bool keep_open = entry.keep_open;
    EntrySuccessInner inner;
    inner.size = cached.meta.size;
    inner.sha1 = cached.meta.sha1;
    if (keep_open) inner.handle = std::move(cached.file);
    return inner;
}

}  // namespace

runtime::Task<void> ChannelProgress::on_chunk(std::uint32_t len) { co_await channel_.send(len); }

runtime::Task<void> HandlerProgress::on_chunk(std::uint32_t len) {
    // Never rewound for a new request: 300 bytes, an interruption and then a full 1000 report 1300
    // at the end.
    counter_ += len;
    handler_.on_progress(0, 1, counter_, expected_);
    co_return;
}

// `entry`, `progress` and `dirs` are used across suspensions, so they must outlive the task.
runtime::Task<EntryOutcome> download_entry(http::Client client, const Entry& entry, EntryProgress& progress,
                                            TargetDirs* dirs) {
    http::Request request = http::Request::get(entry.url);
    std::optional<CachedFile> cached;
    std::filesystem::path side;
    if (entry.cache) {
        side = side_file_path(entry.file);
        auto found = co_await check_cache(entry.file, side);
        // An error here ends the download, while an empty result only means a request without
        // conditions.
        if (!found) co_return fail(Kind::internal(std::move(found).error()));
        cached = std::move(*found);
        if (cached) {
            add_validator(request, "If-None-Match", cached->meta.etag);
            add_validator(request, "If-Modified-Since", cached->meta.last_modified);
        }
    }

    auto sent = co_await client.send(std::move(request));
    if (!sent) {
        if (cached && is_unreachable(sent.error())) co_return from_cached(std::move(*cached), entry);
        co_return fail(Kind::from_http_error(sent.error()));
    }
    http::Response response = std::move(*sent);
    // A 304 with no cached copy falls through to the next check and fails as InvalidStatus 304.
    if (response.status() == 304 && cached) co_return from_cached(std::move(*cached), entry);
    if (response.status() != 200) co_return fail(Kind::invalid_status(response.status()));
    // From here a failure is reported, not answered with the old copy, so its file is closed now.
    cached.reset();

    // Created after the status check, so a refused request leaves no `.part` file behind.
    // keep_open asks for a readable descriptor, which the caller later reads from.
    auto created = co_await PartFile::create(entry.file, {entry.keep_open, entry.executable, dirs});
    if (!created) co_return fail(Kind::internal(std::move(created).error()));
    PartFile part = std::move(*created);

    // The body may not grow past the expected size (nor past what a size can hold).
    const std::uint64_t limit = entry.size ? *entry.size : std::numeric_limits<std::uint32_t>::max();
    // 64 bits wide, so adding a chunk cannot wrap before the comparison with `limit`.
    std::uint64_t count = 0;
    std::uint8_t retries = 0;
    std::optional<Kind> pending;
    for (;;) {
        auto chunk = co_await response.next_chunk();
        if (!chunk) {
            const http::Error& e = chunk.error();
            // `retries` counts over the whole download and is not reset by progress: with retry 2,
            // the third interruption is final.
            if (!is_retryable(e) || retries >= entry.retry) {
                pending = Kind::from_http_error(e);
                break;
            }
            ++retries;
            // The new request asks for the body from its first byte, so the file is emptied and
            // the digest started over first; hence `count` returns to 0 below.
            if (auto err = co_await part.restart()) {
                pending = Kind::internal(std::move(*err));
                break;
            }
            auto again = co_await client.get(entry.url);
            // A new request that fails, or is not answered with 200, ends the download even when
            // retries remain.
            if (!again) {
                pending = Kind::from_http_error(again.error());
                break;
            }
            if (again->status() != 200) {
                pending = Kind::invalid_status(again->status());
                break;
            }
            // The validators stored later are read from this reply, the one whose body is kept.
            response = std::move(*again);
            count = 0;
            continue;
        }
        if (!*chunk) break;
        const std::string_view data = **chunk;
        count += data.size();
        // Tested before `limit` and before writing. With max_body 100 and size 50, a count of 120
        // gives the body error and a count of 60 gives InvalidSize.
        if (entry.max_body && count > *entry.max_body) {
            pending = Kind::from_http_error(http::body_too_large(*entry.max_body, response.url()));
            break;
        }
        if (count > limit) {
            pending = Kind::invalid_size();
            break;
        }
        // Only hands the chunk to a worker; a failed write shows up at the next write or at
        // flush().
        if (auto err = co_await part.write(data)) {
            pending = Kind::internal(std::move(*err));
            break;
        }
        co_await progress.on_chunk(static_cast<std::uint32_t>(data.size()));
    }

    if (!pending) {
        // Waits for the last chunk; digest() before this could miss bytes still being written and
        // hashed.
        if (auto err = co_await part.flush()) pending = Kind::internal(std::move(*err));
    }
    EntrySuccessInner inner;
    if (!pending) {
        inner.size = static_cast<std::uint32_t>(count);
        inner.sha1 = part.digest();
        // A longer body was stopped in the loop, so this catches a short one, and reports it as a
        // size error rather than a wrong digest.
        if (entry.size && *entry.size != inner.size) {
            pending = Kind::invalid_size();
        } else if (entry.sha1 && *entry.sha1 != inner.sha1) {
            pending = Kind::invalid_sha1();
        }
    }
    if (pending) {
        co_await part.discard();
        co_return fail(std::move(*pending));
    }

    std::optional<std::string> side_text;
    if (entry.cache) {
        CacheMeta meta{entry.url, inner.size, inner.sha1, validator(response, "ETag"),
                       validator(response, "Last-Modified")};
        // With neither validator a later run could send no conditional request, so no side file is
        // written.
        if (meta.etag || meta.last_modified) side_text = write_cache_meta(meta);
    }
    PartFile::Commit committed = co_await part.commit(std::move(side_text), side, entry.keep_open);
    // The `.part` file still has its own name here and must be removed; after a successful rename
    // that name is gone. A side file whose write failed is removed and sets only side_removed, so
    // the download still succeeds.
    if (committed.rename_error) {
        co_await part.discard();
        co_return fail(Kind::internal(std::move(*committed.rename_error)));
    }
    if (committed.side_error) co_return fail(Kind::internal(std::move(*committed.side_error)));
    if (entry.keep_open) {
        // commit() left the descriptor open because of keep_open; it is rewound and its ownership
        // passes to the result.
        auto handle = co_await part.into_handle();
        if (!handle) co_return fail(Kind::internal(std::move(handle).error()));
        inner.handle = std::move(*handle);
    }
    co_return inner;
}

runtime::Task<EntryResult> download_single(http::Client client, const Entry& entry, Handler& handler) {
    const std::uint32_t expected_size = entry.size.value_or(0);
    handler.on_progress(0, 1, 0, expected_size);
    HandlerProgress progress(handler, expected_size);
    EntryOutcome outcome = co_await download_entry(std::move(client), entry, progress);
    // Sent for a failed entry too, so the count reaches 1 of 1 either way.
    handler.on_progress(1, 1, progress.counter(), expected_size);
    EntryCore core{entry.url, entry.file.native()};
    if (outcome) co_return EntrySuccess{std::move(core), std::move(*outcome)};
    co_return EntryError{std::move(core), std::move(outcome).error()};
}

EntryResult Entry::download(Handler& handler) const {
    auto client = http::shared_http_client();
    // Without a client nothing was started, so the handler gets no report.
    if (!client) return EntryError{EntryCore{url, file.native()}, Kind::from_http_error(client.error())};
    return runtime::block_on(download_single(std::move(*client), *this, handler));
}

}  // namespace qls::download

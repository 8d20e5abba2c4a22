#pragma once
// The download of one entry: the cache check and conditional request, the status check,
// the body streamed into a `.part` file beside the target while it is hashed and counted, new
// requests for an interrupted body, the size and SHA-1 checks, the rename over the target
// and the side file. Runs on the loop of a runtime::block_on.
#include "download/entry.hpp"
#include "download/handler.hpp"
#include "download/target_dirs.hpp"
#include "http/client.hpp"
#include "runtime/channel.hpp"
#include "runtime/task.hpp"

#include <cstdint>

namespace qls::download {

// Told the length of every body chunk once it has been handed over for writing.
class EntryProgress {
public:
    virtual runtime::Task<void> on_chunk(std::uint32_t len) = 0;

protected:
    ~EntryProgress() = default;
};

// A batch entry's sink: sends the length to the engine, waiting while its channel is full.
class ChannelProgress final : public EntryProgress {
public:
    explicit ChannelProgress(runtime::Channel<std::uint32_t>& channel) : channel_(channel) {}
    runtime::Task<void> on_chunk(std::uint32_t len) override;

private:
    runtime::Channel<std::uint32_t>& channel_;
};

// A single entry's sink: reports (0, 1, running total, expected) to the handler at once.
class HandlerProgress final : public EntryProgress {
public:
    HandlerProgress(Handler& handler, std::uint32_t expected) : handler_(handler), expected_(expected) {}
    runtime::Task<void> on_chunk(std::uint32_t len) override;
    std::uint32_t counter() const noexcept { return counter_; }

private:
    Handler& handler_;
    std::uint32_t counter_ = 0;
    std::uint32_t expected_;
};

using EntryOutcome = expected<EntrySuccessInner, EntryErrorKind>;

// Never fails other than with an EntryErrorKind. On failure the target and its side file
// are as they were before (only the `.part` file is removed). `dirs`: the batch's target
// directories, when the entry is one of a batch.
runtime::Task<EntryOutcome> download_entry(http::Client client, const Entry& entry, EntryProgress& progress,
                                           TargetDirs* dirs = nullptr);

// One entry with the progress calls of a one-entry download and its identity attached.
runtime::Task<EntryResult> download_single(http::Client client, const Entry& entry, Handler& handler);

}  // namespace qls::download

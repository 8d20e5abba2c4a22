#pragma once
// The batch engine: every entry of a batch downloaded with at most `concurrency`
// transfers at a time on one loop, progress reported through the handler, one result per
// entry in batch order.
#include "download/entry.hpp"
#include "download/handler.hpp"
#include "http/client.hpp"
#include "runtime/task.hpp"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qls::download {

inline constexpr std::size_t batch_concurrency = 40;

// Entries without an expected size start first (the last of them in batch order first),
// then the others from the largest expected size down. Reports (0, n, 0, total) first,
// then after every finished entry and every thousandth of the total received. Entries that
// name one file (however its path is spelled) never download it at the same time: the first
// of them does, and a later one from the same URL shares its result, checked against its own
// size and SHA-1; a later one from another URL, or one whose own expectation was not what
// failed, downloads it itself once the one before it has ended.
runtime::Task<BatchResult> download_many(http::Client client, Handler& handler, std::size_t concurrency,
                                         std::vector<Entry> entries);
// The same over entries in their compact form; the files beneath a `confining` folder go
// into their directories as resolved beneath it on disk (Batch::confine).
runtime::Task<BatchResult> download_stored(http::Client client, Handler& handler, std::size_t concurrency,
                                           EntryStore store, std::vector<std::filesystem::path> confining = {});

// The indices of `entries` in the order they start.
std::vector<std::size_t> start_order(const std::vector<Entry>& entries);

}  // namespace qls::download

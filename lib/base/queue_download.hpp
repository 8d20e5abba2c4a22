#pragma once
// Queueing a file of a version document: its URL and target, with the document's size and
// SHA-1 as the expected values whenever it gives them.
#include <filesystem>

#include "base/download.hpp"
#include "download/entry.hpp"

namespace qls::base {

inline void queue_download(download::Batch& batch, const FileDownload& download, std::filesystem::path file) {
    download::Entry& entry = batch.push(download.url, std::move(file));
    entry.size = download.size;
    entry.sha1 = download.sha1;
}

}  // namespace qls::base

#pragma once
// A ZIP archive (a jar) opened for reading: its central directory, read once at open, and entry
// readers over the shared file.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/expected.hpp"
#include "zip/entry.hpp"
#include "zip/entry_reader.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

class ArchiveFile;

class Archive {
public:
    // Opens the file and reads its end record and central directory (zip64 included). Every
    // entry is checked to point inside the file; methods are checked only when an entry is opened.
    static expected<Archive, ZipError> open(const std::filesystem::path& path);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // Entries in central-directory order.
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // The entry with exactly this (decoded) name; the first one when a name repeats.
    const Entry* find(std::string_view name) const;

    // A reader over the entry's decompressed data. The entry must be one of entries(). The
    // reader shares the open file and may outlive the archive.
    expected<EntryReader, ZipError> open_entry(const Entry& entry) const;
    expected<EntryReader, ZipError> open_entry(std::size_t index) const;
    // not_found when no entry has this name.
    expected<EntryReader, ZipError> open_entry(std::string_view name) const;

private:
    Archive() = default;
    std::shared_ptr<const ArchiveFile> file_;
    std::uint64_t data_end_ = 0;  // where the central directory starts: entry data lies before it
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> by_name_;
};

}  // namespace qls::zip

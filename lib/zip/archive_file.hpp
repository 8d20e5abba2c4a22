#pragma once
// The open archive file, shared by the archive and every entry reader opened from it, and the
// bounded view of one entry's compressed bytes that the decoders pull from.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/expected.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

class ArchiveFile {
public:
    static expected<std::shared_ptr<const ArchiveFile>, ZipError> open(const std::filesystem::path& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads exactly n bytes at offset (positioned reads, so readers never disturb each other).
    expected<void, ZipError> read_at(std::uint64_t offset, void* buf, std::size_t n) const;

private:
    ArchiveFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// The compressed bytes [offset, offset + length) of one entry, read through one buffer.
class CompressedInput {
public:
    CompressedInput(std::shared_ptr<const ArchiveFile> file, std::uint64_t offset, std::uint64_t length);

    // The buffered bytes not consumed yet, refilling when none are left; empty at the end of
    // the entry's compressed data.
    expected<std::span<const std::uint8_t>, ZipError> fill();
    void consume(std::size_t n) { pos_ += n; }
    // True when the bytes fill() last returned are all that is left of the entry.
    bool last_chunk() const { return left_ == 0; }
    // Reads exactly n bytes (for small headers at the start of the data).
    expected<void, ZipError> read_exact(std::uint8_t* dst, std::size_t n);

private:
    static constexpr std::size_t buffer_size = 64 * 1024;
    std::shared_ptr<const ArchiveFile> file_;
    std::uint64_t next_;  // file offset of the next unbuffered byte
    std::uint64_t left_;  // unbuffered bytes of the entry
    std::size_t cap_;     // buffer size: the entry's length, up to buffer_size
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

}  // namespace qls::zip

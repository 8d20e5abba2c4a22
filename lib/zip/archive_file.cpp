/*
 * Opens an archive as one shared descriptor and feeds an entry's compressed bytes from it to a
 * decoder through a buffer. CompressedInput holds a share of the ArchiveFile, so the descriptor
 * stays open as long as an input needs it. A caller alternates fill() and consume(): fill() goes
 * back to the file once the buffered bytes are used up. Reads carry their own offset, so inputs on
 * the same file share no position.
 */
#include "zip/archive_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_regular.hpp"

namespace qls::zip {

expected<std::shared_ptr<const ArchiveFile>, ZipError> ArchiveFile::open(const std::filesystem::path& path) {
    struct stat st {};
    auto opened = platform::open_regular(AT_FDCWD, path.c_str(), O_RDONLY, 0, &st);
    if (!opened) {
        if (opened.error() == platform::not_regular_file)
            return unexpected(invalid_archive("not a regular file: " + path.string()));
        return unexpected(io_error(opened.error(), "open " + path.string()));
    }
    // From here the descriptor belongs to the ArchiveFile, whose destructor closes it.
    const int fd = opened->release();
    return std::shared_ptr<const ArchiveFile>(new ArchiveFile(fd, static_cast<std::uint64_t>(st.st_size)));
}

ArchiveFile::~ArchiveFile() { ::close(fd_); }

expected<void, ZipError> ArchiveFile::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0) {
            // A signal came before any byte was read: p, n and offset still stand, so the same
            // read is tried again.
            if (errno == EINTR) continue;
            return unexpected(io_error(errno, "read"));
        }
        // The file ends before n bytes were read. Without this return the loop would spin forever;
        // errno is not set here, hence the 0.
        if (got == 0) return unexpected(io_error(0, "read"));
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return {};
}

// The buffer is sized to the entry: 100 bytes for a length of 100, 64 KiB for 1 MiB, and 1 for an
// empty entry, so cap_ is never 0.
CompressedInput::CompressedInput(std::shared_ptr<const ArchiveFile> file, std::uint64_t offset,
                                 std::uint64_t length)
    : file_(std::move(file)),
      next_(offset),
      left_(length),
      cap_(length < buffer_size ? (length == 0 ? 1 : static_cast<std::size_t>(length)) : buffer_size),
      buf_(new std::uint8_t[cap_]) {}

expected<std::span<const std::uint8_t>, ZipError> CompressedInput::fill() {
    if (pos_ < len_) return std::span<const std::uint8_t>(buf_.get() + pos_, len_ - pos_);
    pos_ = len_ = 0;
    if (left_ == 0) return std::span<const std::uint8_t>();
    const std::size_t n = left_ < cap_ ? static_cast<std::size_t>(left_) : cap_;
    auto r = file_->read_at(next_, buf_.get(), n);
    if (!r) return unexpected(std::move(r.error()));
    // The position moves only after a successful read. An entry of 100 KiB comes as 64 KiB, then
    // 36 KiB, after which left_ is 0 and last_chunk() is true.
    next_ += n;
    left_ -= n;
    len_ = n;
    return std::span<const std::uint8_t>(buf_.get(), n);
}

expected<void, ZipError> CompressedInput::read_exact(std::uint8_t* dst, std::size_t n) {
    while (n > 0) {
        auto span = fill();
        if (!span) return unexpected(std::move(span.error()));
        if (span->empty()) return unexpected(corrupt_data("compressed data ends inside its header"));
        const std::size_t k = span->size() < n ? span->size() : n;
        std::memcpy(dst, span->data(), k);
        consume(k);
        dst += k;
        n -= k;
    }
    return {};
}

}  // namespace qls::zip

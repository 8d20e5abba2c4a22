/*
 * Decompresses one archive entry on demand while checking it against its declared size and CRC-32.
 * Each read asks the decoder for no more than the bytes still owed and adds what came to the
 * checksum and the count. Once the count reaches the declared size, finish checks the stream's end
 * and the checksum. Failures pass through fail, which stores them for later reads.
 */
#include "zip/entry_reader.hpp"

#include <zlib.h>

#include <climits>
#include <string>

#include "zip/archive_file.hpp"
#include "zip/decoder.hpp"

namespace qls::zip {

EntryReader::EntryReader(Entry entry, std::unique_ptr<CompressedInput> input, std::unique_ptr<Decoder> decoder)
    : entry_(std::move(entry)), input_(std::move(input)), decoder_(std::move(decoder)) {}

// The header only forward-declares CompressedInput and Decoder, and unique_ptr needs the full
// types to delete them.
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

ZipError EntryReader::fail(ZipError error) {
    error.message = "entry " + entry_.name + ": " + error.message;
    error_ = error;
    return error;
}

expected<std::size_t, ZipError> EntryReader::read(char* buf, std::size_t n) {
    if (error_) return unexpected(*error_);
    if (done_ || n == 0) return std::size_t{0};
    const std::uint64_t left = entry_.size - produced_;
    // An entry of declared size 0 comes here on its first non-empty read, so its stream is checked
    // too.
    if (left == 0) return finish();
    constexpr std::size_t max_step = std::size_t{1} << 30;  // keeps each CRC-32 update in range
    std::size_t want = left < n ? static_cast<std::size_t>(left) : n;
    if (want > max_step) want = max_step;
    auto got = decoder_->read(*input_, buf, want);
    if (!got) return unexpected(fail(std::move(got.error())));
    // Bytes are still owed and want is at least 1, so a count of 0 means the stream ended early.
    if (*got == 0)
        return unexpected(fail(size_mismatch("data ends after " + std::to_string(produced_) + " of " +
                                             std::to_string(entry_.size) + " bytes")));
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(*got)));
    produced_ += *got;
    return *got;
}

expected<std::size_t, ZipError> EntryReader::finish() {
    // The declared size is reached: the stream must end here, and the data must match its CRC.
    char extra[1];
    auto more = decoder_->read(*input_, extra, 1);
    if (!more) return unexpected(fail(std::move(more.error())));
    if (*more != 0)
        return unexpected(fail(size_mismatch("data goes on past the declared " + std::to_string(entry_.size) +
                                             " bytes")));
    if (crc_ != entry_.crc32) {
        ZipError e{ZipErrorKind::crc_mismatch, "data does not match its CRC-32", 0};
        return unexpected(fail(std::move(e)));
    }
    // With done_ set, later reads return 0 before they reach decoder_, which is null from here on.
    done_ = true;
    decoder_.reset();
    input_.reset();
    return std::size_t{0};
}

}  // namespace qls::zip

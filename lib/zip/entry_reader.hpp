#pragma once
// A pull stream over one entry's decompressed bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/expected.hpp"
#include "zip/entry.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

class CompressedInput;
class Decoder;

class EntryReader {
public:
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Reads up to n bytes into buf. Returns the count, or 0 at the end of the entry, which is
    // reached only after the data has matched the entry's size and CRC-32. Never yields more than
    // the declared size: data going on past it is a size_mismatch error. An error is final: every
    // later call returns it again. A call with n == 0 returns 0.
    expected<std::size_t, ZipError> read(char* buf, std::size_t n);

    const Entry& entry() const { return entry_; }
    // Decompressed bytes handed out so far.
    std::uint64_t position() const { return produced_; }

private:
    friend class Archive;
    EntryReader(Entry entry, std::unique_ptr<CompressedInput> input, std::unique_ptr<Decoder> decoder);
    expected<std::size_t, ZipError> finish();
    ZipError fail(ZipError error);

    Entry entry_;
    std::unique_ptr<CompressedInput> input_;
    std::unique_ptr<Decoder> decoder_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool done_ = false;
    std::optional<ZipError> error_;
};

}  // namespace qls::zip

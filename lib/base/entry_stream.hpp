#pragma once
// An archive entry's decompressed bytes as the byte source of a JSON reader.
#include <cstddef>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "json/reader.hpp"
#include "zip/entry_reader.hpp"

namespace qls::base {

class EntryStream : public json::ByteStream {
public:
    explicit EntryStream(zip::EntryReader& entry) : entry_(entry) {}
    // A failure of the archive (corrupt data, a CRC mismatch) becomes the reader's I/O error.
    expected<std::size_t, AnyError> read(char* buf, std::size_t n) override;

private:
    zip::EntryReader& entry_;
};

}  // namespace qls::base

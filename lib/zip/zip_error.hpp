#pragma once
// Failures of the ZIP reader. Every malformed archive ends here as a value: the reader never
// trusts a size, offset or count from the file without checking it against the file itself.
#include <cstdint>
#include <string>

#include "core/any_error.hpp"

namespace qls::zip {

enum class ZipErrorKind : std::uint8_t {
    io,               // the file could not be read (os_error holds errno)
    invalid_archive,  // no or broken end record / central directory / local header
    unsupported,      // compression method or feature this reader does not handle
    corrupt_data,     // the compressed stream of an entry is broken
    size_mismatch,    // the entry's data is shorter or longer than its declared size
    crc_mismatch,     // the entry's data does not match its declared CRC-32
    not_found,        // no entry of the asked name
};

struct ZipError {
    ZipErrorKind kind = ZipErrorKind::invalid_archive;
    std::string message;  // what went wrong, without the kind's prefix
    int os_error = 0;     // errno, for kind io

    // "invalid ZIP archive: <message>", "unsupported ZIP archive: <message>", ...
    std::string text() const;
};

ZipError io_error(int err, std::string what);
ZipError invalid_archive(std::string message);
ZipError unsupported(std::string message);
ZipError corrupt_data(std::string message);
ZipError size_mismatch(std::string message);

// The boxed form for the upper layers: kind zip with text(); an I/O failure keeps the OS error
// as its cause.
AnyError to_any_error(const ZipError& error);

}  // namespace qls::zip

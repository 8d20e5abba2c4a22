/*
 * Builds the ZIP reader's error values and words them for the layers above. The factories store a
 * message without its prefix, text adds the prefix that belongs to the kind, and to_any_error
 * boxes the result.
 */
#include "zip/zip_error.hpp"

#include <cstring>

namespace qls::zip {

std::string ZipError::text() const {
    switch (kind) {
        case ZipErrorKind::io: return "ZIP I/O error: " + message;
        case ZipErrorKind::invalid_archive: return "invalid ZIP archive: " + message;
        case ZipErrorKind::unsupported: return "unsupported ZIP archive: " + message;
        case ZipErrorKind::corrupt_data: return "corrupt ZIP entry data: " + message;
        case ZipErrorKind::size_mismatch: return "ZIP entry size mismatch: " + message;
        case ZipErrorKind::crc_mismatch: return "ZIP entry CRC-32 mismatch: " + message;
        case ZipErrorKind::not_found: return "no such entry in ZIP archive: " + message;
    }
    // Reached only with a value outside the enumeration, since each enumerator returns above.
    return message;
}

ZipError io_error(int err, std::string what) {
    std::string message = std::move(what);
    message += ": ";
    // An err of 0 means that no system call failed: io_error(0, "read") gives "read: unexpected
    // end of file".
    message += err ? std::strerror(err) : "unexpected end of file";
    return ZipError{ZipErrorKind::io, std::move(message), err};
}

ZipError invalid_archive(std::string message) {
    return ZipError{ZipErrorKind::invalid_archive, std::move(message), 0};
}

ZipError unsupported(std::string message) {
    return ZipError{ZipErrorKind::unsupported, std::move(message), 0};
}

ZipError corrupt_data(std::string message) {
    return ZipError{ZipErrorKind::corrupt_data, std::move(message), 0};
}

ZipError size_mismatch(std::string message) {
    return ZipError{ZipErrorKind::size_mismatch, std::move(message), 0};
}

AnyError to_any_error(const ZipError& error) {
    AnyError boxed = AnyError::zip(error.text());
    // An I/O error with os_error 0 has no errno to wrap, so it is boxed without a cause.
    if (error.kind == ZipErrorKind::io && error.os_error != 0)
        return std::move(boxed).with_cause(AnyError::from_errno(error.os_error));
    return boxed;
}

}  // namespace qls::zip

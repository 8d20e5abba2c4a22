#pragma once
// Reading the end record (and its zip64 form) and the central directory of an archive file.
#include <cstdint>
#include <vector>

#include "core/expected.hpp"
#include "zip/archive_file.hpp"
#include "zip/entry.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

struct CentralDirectory {
    std::uint64_t offset = 0;  // where it starts; all entry data lies before it
    std::vector<Entry> entries;
};

expected<CentralDirectory, ZipError> read_central_directory(const ArchiveFile& file);

// Little-endian field readers over bytes already bounds-checked by the caller.
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

}  // namespace qls::zip

#pragma once
// One entry of an archive's central directory, as read from it.
#include <cstdint>
#include <string>
#include <string_view>

namespace qls::zip {

// Compression methods this reader decodes.
enum class Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstd = 93,
    xz = 95,
    ppmd = 98,
};

// Name properties that make a name unsafe to use as a path as it stands. The reader only
// reports them: whoever turns a name into a path decides what to do.
enum NameFlag : std::uint8_t {
    name_parent_ref = 1,  // a ".." part ('/' and '\' both separate parts)
    name_absolute = 2,    // begins with '/' or '\', or with a drive letter and ':'
    name_nul = 4,         // holds a NUL byte
};

// The NameFlag bits that apply to `name`.
std::uint8_t check_name(std::string_view name);

// The name bytes as text: as they stand when they are valid UTF-8, else decoded from code page
// 437 (which decodes every byte string).
std::string decode_name(std::string_view raw);

struct Entry {
    std::string name;      // decoded name (decode_name of raw_name)
    std::string raw_name;  // the name bytes as stored
    std::uint16_t method = 0;
    std::uint16_t flags = 0;  // general-purpose bit flags
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  // uncompressed size
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;
    std::uint8_t name_flags = 0;  // check_name(name)

    bool is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
    bool is_encrypted() const { return (flags & 1u) != 0; }
    // No "..", no root or drive, no NUL.
    bool has_safe_name() const { return name_flags == 0; }
};

}  // namespace qls::zip

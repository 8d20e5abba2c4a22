/*
 * Builds an archive in one pass over a list of entries. build_zip packs each entry's data, appends
 * a local header, name and packed bytes to the output, and gathers the matching central record in
 * a second string. That string and the end record go on last, once their offsets are known. The
 * put helpers append little-endian bytes, so the order of the calls is the layout of the file.
 */
#pragma once
// Writes small ZIP archives in memory for tests and benchmarks, with every header field open to
// being set wrong on purpose.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qls::zip::testing {

// Raw deflate of `data` (what method 8 stores).
inline std::string deflate_raw(const std::string& data, int level = 6) {
    z_stream zs{};
    // Negative window bits leave out the zlib header and trailer, which a ZIP entry must not
    // carry.
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings above, so it comes after the init; it is large enough for
    // one Z_FINISH call to take all the input.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// An override left unset means the true value, so an explicit 0 can still be written as a wrong
// one.
struct BuildEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 8;  // 0 and 8 are compressed here; others need `compressed`
    std::optional<std::string> compressed;
    std::uint16_t flags = 0;
    // Values written instead of the true ones.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> compressed_size;
};

struct BuiltZip {
    std::string bytes;
    std::size_t cd_offset = 0;   // where the central directory starts
    std::size_t eocd_offset = 0; // where the end record starts
};

// Low byte first, and bits above 16 are dropped: 0x4b50 becomes 50 4b.
inline void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Stored entry "a" holding "hi": the local part takes 30 + 1 + 2 bytes, so cd_offset is 33; its
// central record takes 46 + 1, so eocd_offset is 80.
inline BuiltZip build_zip(const std::vector<BuildEntry>& entries) {
    BuiltZip z;
    std::string central;
    for (const auto& e : entries) {
        // Supplied bytes win whatever the method; without them, any method but 8 stores the data
        // as it is.
        const std::string packed = e.compressed ? *e.compressed : e.method == 8 ? deflate_raw(e.data) : e.data;
        // Taken over the unpacked data, so `data` must match what `compressed` unpacks to unless a
        // mismatch is wanted.
        const auto crc = e.crc.value_or(static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
        const auto size = e.size.value_or(static_cast<std::uint32_t>(e.data.size()));
        const auto csize = e.compressed_size.value_or(static_cast<std::uint32_t>(packed.size()));
        // Must be read before the local header is appended, since the central record points at
        // that header's start.
        const auto offset = static_cast<std::uint32_t>(z.bytes.size());
        // These 22 bytes are the same in both headers, so an override shows up in both.
        std::string fields;
        put16(fields, e.flags);
        put16(fields, e.method);
        put32(fields, 0x00210000);  // time, date
        put32(fields, crc);
        put32(fields, csize);
        put32(fields, size);
        put16(fields, static_cast<std::uint32_t>(e.name.size()));
        put32(z.bytes, 0x04034b50);
        put16(z.bytes, 20);
        z.bytes += fields;
        put16(z.bytes, 0);
        z.bytes += e.name;
        z.bytes += packed;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        central += fields;
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += e.name;
    }
    z.cd_offset = z.bytes.size();
    z.bytes += central;
    z.eocd_offset = z.bytes.size();
    put32(z.bytes, 0x06054b50);
    // Two 16-bit disk numbers, both 0, in one write.
    put32(z.bytes, 0);
    put16(z.bytes, static_cast<std::uint32_t>(entries.size()));
    put16(z.bytes, static_cast<std::uint32_t>(entries.size()));
    put32(z.bytes, static_cast<std::uint32_t>(central.size()));
    put32(z.bytes, static_cast<std::uint32_t>(z.cd_offset));
    put16(z.bytes, 0);
    return z;
}

// A path that can't be opened leaves the stream failed, so the result is false.
inline bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace qls::zip::testing

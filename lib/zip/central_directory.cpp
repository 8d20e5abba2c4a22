/*
 * Finds the end record of a ZIP file and reads the central directory it describes into entries.
 * find_end_record searches the file's tail and lets a zip64 record replace the classic values.
 * read_central_directory checks that range, loads it in one read and walks its variable-length
 * records, with apply_zip64_extra filling in values too large for 32 bits. Sizes and offsets are
 * compared by subtraction after an order check, so large values from the file cannot wrap around.
 */
#include "zip/central_directory.hpp"

#include <string>

namespace qls::zip {
namespace {

constexpr std::uint32_t eocd_signature = 0x06054b50u;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50u;
constexpr std::uint32_t zip64_eocd_signature = 0x06064b50u;
constexpr std::uint32_t cdir_signature = 0x02014b50u;
constexpr std::size_t eocd_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_eocd_size = 56;
constexpr std::size_t cdir_fixed_size = 46;
constexpr std::size_t local_fixed_size = 30;

struct EndRecord {
    // The directory has to end at or before this position.
    std::uint64_t position = 0;  // of the record that ends the central directory (zip64 or not)
    std::uint64_t entries = 0;
    std::uint64_t cd_size = 0;
    std::uint64_t cd_offset = 0;
};

// Returns the entry count and directory range from the zip64 record when a locator is present,
// otherwise from the classic one. Archives split over several disks are refused.
expected<EndRecord, ZipError> find_end_record(const ArchiveFile& file) {
    const std::uint64_t size = file.size();
    if (size < eocd_size) return unexpected(invalid_archive("file too short for an end record"));
    // The record is the last thing in the file but for a comment of at most 65535 bytes.
    const std::size_t tail_len = static_cast<std::size_t>(size < eocd_size + 65535 ? size : eocd_size + 65535);
    std::vector<std::uint8_t> tail(tail_len);
    auto r = file.read_at(size - tail_len, tail.data(), tail_len);
    if (!r) return unexpected(std::move(r.error()));

    // Starts one past the last place the record fits, as the loop decrements before use: with a
    // tail of 100 bytes `at` is 79, and the tests run from 78 down to 0.
    std::size_t at = tail_len - eocd_size + 1;
    bool found = false;
    while (at-- > 0) {
        // The signature bytes could also occur inside the comment, so the comment length stored at
        // offset 20 must fit in the tail as well.
        if (le32(&tail[at]) == eocd_signature && at + eocd_size + le16(&tail[at + 20]) <= tail_len) {
            found = true;
            break;
        }
    }
    if (!found) return unexpected(invalid_archive("no end of central directory record"));
    const std::uint8_t* e = &tail[at];
    EndRecord end;
    end.position = size - tail_len + at;
    const std::uint16_t disk = le16(e + 4);
    const std::uint16_t cd_disk = le16(e + 6);
    const std::uint16_t disk_entries = le16(e + 8);
    end.entries = le16(e + 10);
    end.cd_size = le32(e + 12);
    end.cd_offset = le32(e + 16);

    // A zip64 locator sits right before the end record when the archive has zip64 values.
    if (end.position >= zip64_locator_size) {
        std::uint8_t loc[zip64_locator_size];
        r = file.read_at(end.position - zip64_locator_size, loc, sizeof loc);
        if (!r) return unexpected(std::move(r.error()));
        if (le32(loc) == zip64_locator_signature) {
            const std::uint64_t z = le64(loc + 8);
            if (le32(loc + 16) > 1) return unexpected(unsupported("multi-disk archive"));
            // The 56-byte record must end before the locator: with the end record at 1000, the
            // locator is at 980 and z may be at most 924.
            if (z > end.position - zip64_locator_size || end.position - zip64_locator_size - z < zip64_eocd_size)
                return unexpected(invalid_archive("zip64 end record lies outside the file"));
            std::uint8_t z64[zip64_eocd_size];
            r = file.read_at(z, z64, sizeof z64);
            if (!r) return unexpected(std::move(r.error()));
            if (le32(z64) != zip64_eocd_signature) return unexpected(invalid_archive("bad zip64 end record signature"));
            if (le32(z64 + 16) != 0 || le32(z64 + 20) != 0) return unexpected(unsupported("multi-disk archive"));
            // The entry counts for this disk and for the whole archive must match.
            if (le64(z64 + 24) != le64(z64 + 32)) return unexpected(unsupported("multi-disk archive"));
            // The directory must now end before the zip64 record, not merely before the classic
            // one.
            end.position = z;
            end.entries = le64(z64 + 32);
            end.cd_size = le64(z64 + 40);
            end.cd_offset = le64(z64 + 48);
            // Returns before the disk check below, so the classic record's disk numbers and 16-bit
            // counts are not consulted for a zip64 archive.
            return end;
        }
    }
    if (disk != 0 || cd_disk != 0 || disk_entries != end.entries) return unexpected(unsupported("multi-disk archive"));
    return end;
}

// Replaces the 32-bit values marked 0xFFFFFFFF by those of the zip64 extra field.
expected<void, ZipError> apply_zip64_extra(Entry& e, const std::uint8_t* extra, std::size_t len,
                                           bool wide_size, bool wide_csize, bool wide_offset) {
    std::size_t at = 0;
    // Each extra field is a 2-byte id and a 2-byte size followed by that many bytes; fields with
    // other ids are stepped over.
    while (at + 4 <= len) {
        const std::uint16_t id = le16(extra + at);
        const std::uint16_t size = le16(extra + at + 2);
        at += 4;
        if (size > len - at) break;  // a broken trailing field: the values stay as they are
        if (id == 0x0001) {
            const std::uint8_t* p = extra + at;
            std::size_t left = size;
            // Takes the next 8-byte value, or fails if the field has too few bytes left.
            auto take = [&](std::uint64_t& v) -> bool {
                if (left < 8) return false;
                v = le64(p);
                p += 8;
                left -= 8;
                return true;
            };
            // The field holds only the values that were marked, in this fixed order, so the tests
            // must not be reordered. With size and offset marked, size comes from bytes 0 to 7 and
            // offset from bytes 8 to 15.
            if ((wide_size && !take(e.size)) || (wide_csize && !take(e.compressed_size)) ||
                (wide_offset && !take(e.local_header_offset)))
                return unexpected(invalid_archive("zip64 extra field too short for entry " + e.name));
            return {};
        }
        at += size;
    }
    return {};
}

}  // namespace

expected<CentralDirectory, ZipError> read_central_directory(const ArchiveFile& file) {
    auto end = find_end_record(file);
    if (!end) return unexpected(std::move(end.error()));
    if (end->cd_offset > end->position || end->cd_size > end->position - end->cd_offset)
        return unexpected(invalid_archive("central directory lies outside the file"));
    // Every entry takes at least 46 bytes, so a directory of 460 bytes holds at most 10. Checking
    // this first keeps the reserve below in proportion to the file.
    if (end->entries > end->cd_size / cdir_fixed_size)
        return unexpected(invalid_archive("entry count larger than the central directory holds"));

    std::vector<std::uint8_t> cd(static_cast<std::size_t>(end->cd_size));
    auto r = file.read_at(end->cd_offset, cd.data(), cd.size());
    if (!r) return unexpected(std::move(r.error()));

    CentralDirectory dir;
    dir.offset = end->cd_offset;
    dir.entries.reserve(static_cast<std::size_t>(end->entries));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < end->entries; ++i) {
        // `at` never passes cd.size(), because the check of the variable part below covers the
        // whole step, so this subtraction cannot wrap.
        if (cd.size() - at < cdir_fixed_size) return unexpected(invalid_archive("central directory ends early"));
        const std::uint8_t* h = cd.data() + at;
        if (le32(h) != cdir_signature) return unexpected(invalid_archive("bad central directory entry signature"));
        const std::size_t name_len = le16(h + 28);
        const std::size_t extra_len = le16(h + 30);
        const std::size_t comment_len = le16(h + 32);
        if (cd.size() - at - cdir_fixed_size < name_len + extra_len + comment_len)
            return unexpected(invalid_archive("central directory ends inside an entry"));
        Entry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc32 = le32(h + 16);
        e.compressed_size = le32(h + 20);
        e.size = le32(h + 24);
        e.external_attributes = le32(h + 38);
        e.local_header_offset = le32(h + 42);
        e.raw_name.assign(reinterpret_cast<const char*>(h + cdir_fixed_size), name_len);
        e.name = decode_name(e.raw_name);
        e.name_flags = check_name(e.name);
        // The three flags are worked out before the call, so they still reflect the 32-bit values
        // when the function overwrites the fields.
        auto z = apply_zip64_extra(e, h + cdir_fixed_size + name_len, extra_len, e.size == 0xFFFFFFFFu,
                                   e.compressed_size == 0xFFFFFFFFu, e.local_header_offset == 0xFFFFFFFFu);
        if (!z) return unexpected(std::move(z.error()));
        // Done after the zip64 values are in place, since a marked offset is not the real one.
        // With the directory at 1000, a local header may start at 970 at the latest, leaving room
        // for its 30 fixed bytes.
        if (e.local_header_offset > dir.offset || dir.offset - e.local_header_offset < local_fixed_size)
            return unexpected(invalid_archive("entry " + e.name + " starts outside the archive data"));
        dir.entries.push_back(std::move(e));
        // The next record follows the name, extra field and comment directly, without padding.
        at += cdir_fixed_size + name_len + extra_len + comment_len;
    }
    return dir;
}

}  // namespace qls::zip

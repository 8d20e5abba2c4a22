// Broken and hostile archives: each one fails with an error value at the stage where the damage
// shows, and no read hands out more than the entry's declared size.
#include <functional>

#include "zip_builder.hpp"
#include "zip_test_support.hpp"

namespace qls::zip::testing {
namespace {

// How far `try_archive()` got: the call that returned the first error, or `none` when every entry
// was read to its end.
enum class Stage { open, open_entry, read, none };

// Stages are compared by these names, so that a failed check prints words and not numbers.
const char* stage_name(Stage s) {
    switch (s) {
        case Stage::open: return "open";
        case Stage::open_entry: return "open_entry";
        case Stage::read: return "read";
        case Stage::none: return "none";
    }
    return "?";
}

// `error` has a meaning only when `stage` is not `none`.
struct Outcome {
    Stage stage = Stage::none;
    ZipError error;
    std::size_t delivered = 0;  // bytes read before the failure
};

// Goes through the calls in the order a user makes them and stops at the first error, so the stage
// tells which call noticed the damage. `delivered` adds up over the entries read so far.
Outcome try_archive(const std::string& bytes) {
    TempFile file(bytes);
    Outcome out;
    auto archive = Archive::open(file.path());
    if (!archive) return {Stage::open, archive.error(), 0};
    for (const Entry& e : archive->entries()) {
        auto reader = archive->open_entry(e);
        if (!reader) return {Stage::open_entry, reader.error(), 0};
        char buf[4096];
        for (;;) {
            auto got = reader->read(buf, sizeof buf);
            if (!got) {
                // The right side is built from the old `out.delivered` before the assignment, so
                // the count survives.
                out = {Stage::read, got.error(), out.delivered};
                return out;
            }
            // Zero bytes means the entry ended well; a failed check at the end arrives as an error
            // instead.
            if (*got == 0) break;
            out.delivered += *got;
        }
    }
    return out;
}

// Overwrites `width` bytes from `at` in little-endian order, as ZIP stores numbers: 0xFFFF with
// width 4 writes FF FF 00 00. It works on its own copy, so the shared sample stays intact; `at +
// width` must lie within the bytes.
std::string patch(std::string bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The starting point of most cases. The text is 24 bytes long, and expected messages rely on that:
// declaring 50 bytes more gives "ends after 24 of 74".
BuildEntry text_entry() {
    BuildEntry e;
    e.name = "a.txt";
    e.data = "hello hello hello hello\n";
    return e;
}

BuiltZip one(BuildEntry e) { return build_zip({std::move(e)}); }

// Applies `change` before the archive is built, which suits wrong declared values and foreign
// data. `patch()` is for damage to the finished bytes, such as signatures and the end record.
std::string with(std::function<void(BuildEntry&)> change) {
    BuildEntry e = text_entry();
    change(e);
    return one(std::move(e)).bytes;
}

// Puts bytes of the caller's choice in place of the compressed data and labels them with `method`.
// When none are given, the plain data is cleared too, which makes the entry truly empty.
std::string garbage(std::uint16_t method, std::string compressed) {
    return with([&](BuildEntry& e) {
        // This has to come before the move below, which leaves `compressed` unspecified.
        if (compressed.empty()) e.data.clear();
        e.method = method;
        e.compressed = std::move(compressed);
    });
}

// `bytes` is a function, so each archive is made when its row runs and not while the table is set
// up. `kind` and `text` are looked at only if something failed.
struct CorruptCase {
    const char* what;
    std::function<std::string()> bytes;
    Stage stage;
    ZipErrorKind kind;
    const char* text = "";  // a part of the error text, when it matters
};

// The rows below read these two, which are never modified. The offsets that come with `good` let a
// row patch a field relative to the directory or the end record.
const BuiltZip good = one(text_entry());
const std::string committed_zip64 = slurp(data_path("script_zip64.zip"));

// Gives `npos` when nothing is found, so the pattern must be present before the result is used as
// an offset.
std::size_t find_after(const std::string& s, const std::string& what, std::size_t from) { return s.find(what, from); }

// Rows go roughly from damage seen on opening, through what `open_entry()` checks against the
// local header and sizes, to what shows only while decoding. Patches count from the start of a
// record: in the end record, 8 and 10 are the two entry counts, 12 the directory's size and 16 its
// offset. The zip64 locator is 20 bytes long and stands right before the 22-byte end record, hence
// `size() - 22 - 20`; the offset it holds starts 8 bytes in.
const CorruptCase corrupt_cases[] = {
    {"empty file", [] { return std::string(); }, Stage::open, ZipErrorKind::invalid_archive},
    {"no end record", [] { return std::string("PK\3\4") + std::string(200, 'x'); }, Stage::open,
     ZipErrorKind::invalid_archive, "no end of central directory"},
    {"cut inside the end record", [] { return good.bytes.substr(0, good.eocd_offset + 10); }, Stage::open,
     ZipErrorKind::invalid_archive},
    {"directory size past the file", [] { return patch(good.bytes, good.eocd_offset + 12, 0xFFFF, 4); },
     Stage::open, ZipErrorKind::invalid_archive, "outside the file"},
    {"directory offset past the file", [] { return patch(good.bytes, good.eocd_offset + 16, 0x7FFFFFFF, 4); },
     Stage::open, ZipErrorKind::invalid_archive, "outside the file"},
    {"entry count past the directory",
     [] { return patch(patch(good.bytes, good.eocd_offset + 8, 50, 2), good.eocd_offset + 10, 50, 2); },
     Stage::open, ZipErrorKind::invalid_archive},
    {"directory ends inside an entry",
     [] { return patch(good.bytes, good.cd_offset + 28, 200, 2); }, Stage::open, ZipErrorKind::invalid_archive},
    {"bad directory signature", [] { return patch(good.bytes, good.cd_offset, 0x12345678, 4); }, Stage::open,
     ZipErrorKind::invalid_archive},
    {"entry offset inside the directory",
     [] { return patch(good.bytes, good.cd_offset + 42, static_cast<std::uint32_t>(good.cd_offset), 4); },
     Stage::open, ZipErrorKind::invalid_archive},
    {"multi-disk archive", [] { return patch(good.bytes, good.eocd_offset + 4, 1, 2); }, Stage::open,
     ZipErrorKind::unsupported},
    {"zip64 locator past the file",
     [] { return patch(committed_zip64, committed_zip64.size() - 22 - 20 + 8, 0x7FFFFFFF, 4); }, Stage::open,
     ZipErrorKind::invalid_archive, "zip64"},
    {"zip64 extra field too short",
     [] {
         // The last directory record is the one wanted; starting the next search there keeps it
         // from matching an extra field in a local header.
         const std::size_t cd = committed_zip64.rfind(std::string("PK\1\2", 4));
         // The explicit length 4 is needed because the pattern contains zero bytes; without it the
         // string would end after the first byte.
         const std::size_t field = find_after(committed_zip64, std::string("\1\0\x18\0", 4), cd);
         // The field's length follows its two-byte id. It drops from 24, room for three 64-bit
         // values, to 8, room for one.
         return patch(committed_zip64, field + 2, 8, 2);
     },
     Stage::open, ZipErrorKind::invalid_archive, "zip64 extra"},
    {"empty entry with a method and no data", [] { return garbage(14, ""); }, Stage::none,
     ZipErrorKind::invalid_archive},
    {"bad local header signature", [] { return patch(good.bytes, 0, 0x0403FFFF, 4); }, Stage::open_entry,
     ZipErrorKind::invalid_archive},
    {"local name pushes data into the directory", [] { return patch(good.bytes, 26, 0xFFFF, 2); },
     Stage::open_entry, ZipErrorKind::invalid_archive},
    {"compressed size past the data", [] { return with([](BuildEntry& e) { e.compressed_size = 100000; }); },
     Stage::open_entry, ZipErrorKind::invalid_archive},
    {"stored sizes differ",
     [] {
         // A stored entry is copied as it is, so its two sizes must agree. Here 23 is declared
         // against 24 stored, which can be refused before any data is read.
         return with([](BuildEntry& e) {
             e.method = 0;
             e.size = static_cast<std::uint32_t>(e.data.size() - 1);
         });
     },
     Stage::open_entry, ZipErrorKind::invalid_archive},
    {"unknown method", [] { return garbage(99, "abc"); }, Stage::open_entry, ZipErrorKind::unsupported,
     "method 99"},
    {"encrypted", [] { return with([](BuildEntry& e) { e.flags = 1; }); }, Stage::open_entry,
     ZipErrorKind::unsupported, "encrypted"},
    {"wrong CRC-32", [] { return with([](BuildEntry& e) { e.crc = 1234; }); }, Stage::read,
     ZipErrorKind::crc_mismatch},
    {"stored data longer than declared",
     [] {
         // Both sizes say 4, so the entry opens; the reader then gets only "hell", and the
         // checksum of the full text can't match.
         return with([](BuildEntry& e) {
             e.method = 0;
             e.size = 4;
             e.compressed_size = 4;
         });
     },
     Stage::read, ZipErrorKind::crc_mismatch},
    {"deflate inflates past its declared size",
     [] {
         // 4 MiB of zeros compress to very little, so a small file would expand far beyond its
         // declared 100 bytes. The reader has to stop at the declared size instead of trusting the
         // stream's own end.
         return with([](BuildEntry& e) {
             e.data = std::string(4 << 20, '\0');
             e.size = 100;
         });
     },
     Stage::read, ZipErrorKind::size_mismatch, "past the declared 100 bytes"},
    {"deflate shorter than declared",
     [] { return with([](BuildEntry& e) { e.size = static_cast<std::uint32_t>(e.data.size() + 50); }); },
     Stage::read, ZipErrorKind::size_mismatch, "ends after 24 of 74"},
    {"broken deflate data", [] { return garbage(8, std::string(16, '\xFF')); }, Stage::read,
     ZipErrorKind::corrupt_data, "deflate: "},
    {"cut deflate stream",
     [] { return garbage(8, deflate_raw(std::string(5000, 'q') + "tail").substr(0, 6)); }, Stage::read,
     ZipErrorKind::corrupt_data, "ends early"},
    {"deflate64 bad block type", [] { return garbage(9, std::string(16, '\xFF')); }, Stage::read,
     ZipErrorKind::corrupt_data, "deflate64: invalid block type"},
    {"deflate64 cut stored block", [] { return garbage(9, std::string("\x01\x64\x00\x9b\xff" "abc", 8)); },
     Stage::read, ZipErrorKind::corrupt_data, "deflate64: compressed data ends early"},
    {"deflate64 distance before the start", [] { return garbage(9, std::string("\x03\x02", 2)); },
     Stage::read, ZipErrorKind::corrupt_data, "deflate64: distance too far back"},
    {"bzip2 garbage", [] { return garbage(12, "BZh9garbagegarbage"); }, Stage::read, ZipErrorKind::corrupt_data,
     "bzip2: "},
    {"lzma bad properties size", [] { return garbage(14, std::string("\x09\x14\x07\x00xxxxxxxxxx", 14)); },
     Stage::open_entry, ZipErrorKind::corrupt_data, "lzma: properties size 7"},
    {"lzma header cut", [] { return garbage(14, std::string("\x09\x14", 2)); }, Stage::open_entry,
     ZipErrorKind::corrupt_data},
    {"lzma bad properties", [] { return garbage(14, std::string("\x09\x14\x05\x00\xFF\x00\x00\x01\x00xxxx", 13)); },
     Stage::read, ZipErrorKind::corrupt_data, "lzma: "},
    {"xz garbage", [] { return garbage(95, "not an xz stream at all"); }, Stage::read, ZipErrorKind::corrupt_data,
     "xz: "},
    {"zstd garbage", [] { return garbage(93, "not a zstd frame"); }, Stage::read, ZipErrorKind::corrupt_data,
     "zstd: Unknown frame descriptor"},
    {"ppmd garbage", [] { return garbage(98, std::string(64, '\xAB')); }, Stage::read, ZipErrorKind::corrupt_data,
     "ppmd: "},
};

// Uses `EXPECT` throughout, so one failing row doesn't hide the others, and `what` tells which row
// it was.
TEST(CorruptArchives, FailAsValues) {
    for (const CorruptCase& c : corrupt_cases) {
        const Outcome out = try_archive(c.bytes());
        EXPECT_EQ(stage_name(out.stage), std::string(stage_name(c.stage))) << c.what << ": " << out.error.text();
        // A row that expects `none` is done here, as there is no error to compare.
        if (out.stage == Stage::none) continue;
        EXPECT_EQ(static_cast<int>(out.error.kind), static_cast<int>(c.kind)) << c.what << ": " << out.error.text();
        EXPECT_NE(out.error.text().find(c.text), std::string::npos) << c.what << ": " << out.error.text();
    }
}

// The table checks which error comes; this checks the amount. The buffer in `try_archive()` holds
// 4096 bytes, yet exactly the declared 100 may come out before the failure.
TEST(CorruptArchives, ReadStopsAtTheDeclaredSize) {
    const std::string bytes = with([](BuildEntry& e) {
        e.data = std::string(4 << 20, '\0');
        e.size = 100;
    });
    const Outcome out = try_archive(bytes);
    EXPECT_EQ(out.stage, Stage::read);
    EXPECT_EQ(out.delivered, 100u);
}

// After a failure a further read must repeat the error. Returning 0 would look like a normal end,
// and a caller that tried again would accept bad data as complete.
TEST(CorruptArchives, ErrorsAreFinal) {
    TempFile file(with([](BuildEntry& e) { e.crc = 1; }));
    auto archive = Archive::open(file.path());
    ASSERT_TRUE(archive);
    auto reader = archive->open_entry(std::string_view("a.txt"));
    ASSERT_TRUE(reader);
    auto data = read_all(*reader);
    ASSERT_FALSE(data);
    char b;
    auto again = reader->read(&b, 1);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ZipErrorKind::crc_mismatch);
    // The full text is compared because it shows how the parts are joined: the kind's general
    // message, then the entry's name, then the detail.
    EXPECT_EQ(again.error().text(), "ZIP entry CRC-32 mismatch: entry a.txt: data does not match its CRC-32");
}

}  // namespace
}  // namespace qls::zip::testing

// PPMd (method 98) through libarchive, the only Debian library that decodes it. libarchive reads
// whole ZIP streams, so it is given a one-entry stream: a local header rebuilt from the central
// directory (sizes and CRC known, no data descriptor) followed by the entry's compressed bytes.
#include <archive_entry.h>

#include <optional>
#include <string>
#include <vector>

#include "zip/decoder.hpp"
#include "zip/libarchive_loader.hpp"

namespace qls::zip {
namespace {

void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
// Low half first, so 0x04034b50 is stored as the bytes 50 4b 03 04.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFFu);
    put16(v, x >> 16);
}
void put64(std::vector<std::uint8_t>& v, std::uint64_t x) {
    put32(v, static_cast<std::uint32_t>(x));
    put32(v, static_cast<std::uint32_t>(x >> 32));
}

std::vector<std::uint8_t> local_header(const Entry& e) {
    // 0xFFFFFFFF itself counts as too large, because in a 32-bit size field it is the marker that
    // points to the zip64 extra field.
    const bool zip64 = e.size >= 0xFFFFFFFFu || e.compressed_size >= 0xFFFFFFFFu;
    std::vector<std::uint8_t> h;
    put32(h, 0x04034b50u);
    put16(h, zip64 ? 45 : 63);
    // Clears bit 0 (encrypted) and bit 3 (sizes follow the data), so 0x0809 becomes 0x0800 and
    // libarchive takes the sizes and CRC from this header.
    put16(h, e.flags & ~(1u | 8u));
    put16(h, 98);
    put16(h, 0);
    put16(h, 0x21);
    put32(h, e.crc32);
    put32(h, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.compressed_size));
    put32(h, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.size));
    put16(h, 1);
    // The extra field is 2 bytes of id, 2 of length and two 8-byte sizes, 20 in all.
    put16(h, zip64 ? 20 : 0);
    h.push_back('e');
    if (zip64) {
        put16(h, 1);
        put16(h, 16);
        // The uncompressed size comes first here, the reverse of the order of the 32-bit fields
        // above.
        put64(h, e.size);
        put64(h, e.compressed_size);
    }
    return h;
}

// Turns libarchive's callback model into read(): each call lends its CompressedInput through in_,
// libarchive pulls bytes through feed(), and the decompressed data lands directly in the caller's
// buffer. The object's address is registered with libarchive, so it must not be copied.
class PpmdDecoder final : public Decoder {
public:
    PpmdDecoder(const Libarchive& la, const Entry& entry)
        : la_(la), header_(local_header(entry)), a_(la.read_new()) {}
    ~PpmdDecoder() override {
        if (a_) la_.read_free(a_);
    }
    PpmdDecoder(const PpmdDecoder&) = delete;
    PpmdDecoder& operator=(const PpmdDecoder&) = delete;

    expected<std::size_t, ZipError> read(CompressedInput& in, char* out, std::size_t n) override {
        if (a_ == nullptr) return unexpected(corrupt_data("ppmd: cannot start libarchive"));
        // Set before anything else because opening the stream already calls feed().
        in_ = &in;
        if (!opened_) {
            // Set before the attempt, so a failed opening is not repeated on the same handle.
            opened_ = true;
            // The streamable reader works front to back from local headers, so it needs neither
            // seeking nor a central directory.
            la_.read_support_format_zip_streamable(a_);
            if (la_.read_open(a_, this, nullptr, &PpmdDecoder::feed, nullptr) != ARCHIVE_OK)
                return unexpected(failure());
            archive_entry* ae = nullptr;
            if (la_.read_next_header(a_, &ae) != ARCHIVE_OK) return unexpected(failure());
        }
        // A result of 0 is the end of the entry, which matches what read() has to return there.
        const la_ssize_t got = la_.read_data(a_, out, n);
        in_ = nullptr;
        if (got < 0) return unexpected(failure());
        return static_cast<std::size_t>(got);
    }

private:
    ZipError failure() {
        // An input error comes first: libarchive saw only the -1 from feed(), so its own text
        // would hide the cause.
        if (io_error_) return std::move(*io_error_);
        const char* text = la_.error_string(a_);
        return corrupt_data(std::string("ppmd: ") + (text ? text : "decoding failed"));
    }

    // Read callback: returns the block's length, 0 at the end of the data or -1 on failure. The
    // rebuilt header goes out first as a block of its own, then one block for each chunk of the
    // input.
    static la_ssize_t feed(archive*, void* self, const void** buf) {
        auto* d = static_cast<PpmdDecoder*>(self);
        if (!d->header_sent_) {
            d->header_sent_ = true;
            *buf = d->header_.data();
            return static_cast<la_ssize_t>(d->header_.size());
        }
        if (d->in_ == nullptr) return 0;
        auto span = d->in_->fill();
        if (!span) {
            d->io_error_ = std::move(span.error());
            return -1;
        }
        // libarchive keeps the block until the next call, and the buffer is only refilled then.
        *buf = span->data();
        d->in_->consume(span->size());
        return static_cast<la_ssize_t>(span->size());
    }

    const Libarchive& la_;
    std::vector<std::uint8_t> header_;
    // Null when read_new failed; the constructor cannot report that, so read() checks it.
    archive* a_;
    CompressedInput* in_ = nullptr;
    bool opened_ = false;
    bool header_sent_ = false;
    std::optional<ZipError> io_error_;
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_ppmd_decoder(const Entry& entry) {
    const auto& la = libarchive();
    // The decoder keeps a reference to *la, so that object must outlive every decoder made here.
    if (!la) return unexpected(la.error());
    return std::unique_ptr<Decoder>(new PpmdDecoder(*la, entry));
}

}  // namespace qls::zip

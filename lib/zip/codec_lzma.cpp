// LZMA (method 14) and XZ (method 95) through liblzma.
//
// A method-14 entry starts with a 4-byte header (version, properties size) and the 5 LZMA
// properties; liblzma's .lzma decoder wants those properties followed by the uncompressed size,
// so that header is rebuilt: the declared size, or "unknown" when the entry marks its end with
// an end-of-stream marker (general-purpose flag bit 1).
#include <lzma.h>

#include <string>
#include <vector>

#include "zip/decoder.hpp"

namespace qls::zip {
namespace {

std::string lzma_error_name(lzma_ret rc) {
    switch (rc) {
        case LZMA_MEM_ERROR: return "out of memory";
        case LZMA_MEMLIMIT_ERROR: return "dictionary larger than allowed";
        case LZMA_FORMAT_ERROR: return "bad format";
        case LZMA_OPTIONS_ERROR: return "unsupported options";
        case LZMA_DATA_ERROR: return "data error";
        case LZMA_BUF_ERROR: return "data ends early";
        case LZMA_UNSUPPORTED_CHECK: return "unsupported check";
        default: return "error " + std::to_string(static_cast<int>(rc));
    }
}

// Serves both formats: the factory sets up strm_ with the matching liblzma decoder, and step() is
// the same for either. Only the method-14 factory fills prefix; for XZ it stays empty and step()
// works on the entry's bytes alone.
class LzmaStreamDecoder final : public StepDecoder {
public:
    // The pointer is kept, not the text, so the label has to outlive the decoder; both factories
    // pass string literals.
    explicit LzmaStreamDecoder(const char* label) : label_(label) {}
    // Also valid when the factory's setup call failed, since LZMA_STREAM_INIT leaves a stream that
    // lzma_end accepts.
    ~LzmaStreamDecoder() override { lzma_end(&strm_); }
    LzmaStreamDecoder(const LzmaStreamDecoder&) = delete;
    LzmaStreamDecoder& operator=(const LzmaStreamDecoder&) = delete;

    lzma_stream strm_ = LZMA_STREAM_INIT;

    ZipError error(lzma_ret rc) const { return corrupt_data(std::string(label_) + ": " + lzma_error_name(rc)); }

    // Bytes the codec reads before the entry's own (the rebuilt header).
    std::vector<std::uint8_t> prefix;

protected:
    expected<Step, ZipError> step(const std::uint8_t* in, std::size_t in_len, bool, char* out,
                                  std::size_t n) override {
        // While prefix bytes remain they replace the entry's input for this call, which stays
        // unconsumed and is offered again later.
        const bool own = prefix_pos_ < prefix.size();
        if (own) {
            in = prefix.data() + prefix_pos_;
            in_len = prefix.size() - prefix_pos_;
        }
        strm_.next_in = in;
        strm_.avail_in = in_len;
        strm_.next_out = reinterpret_cast<std::uint8_t*>(out);
        strm_.avail_out = n;
        const lzma_ret rc = lzma_code(&strm_, LZMA_RUN);
        Step s;
        s.consumed = in_len - strm_.avail_in;
        s.produced = n - strm_.avail_out;
        if (own) {
            prefix_pos_ += s.consumed;
            // Prefix bytes did not come from the entry, so consumed goes back to 0, or read()
            // would skip that many real bytes. The internal flag records the progress; without it
            // a step that only took the 13 header bytes would look stuck and fail the entry.
            s.internal = s.consumed > 0;
            s.consumed = 0;
        }
        // LZMA_BUF_ERROR means that no progress was possible, so it is left to the no-progress
        // check in read().
        if (rc == LZMA_STREAM_END) s.end = true;
        else if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) return unexpected(error(rc));
        return s;
    }

private:
    const char* label_;
    std::size_t prefix_pos_ = 0;
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_lzma_decoder(const Entry& entry, CompressedInput& in) {
    std::uint8_t head[4];
    auto r = in.read_exact(head, sizeof head);
    if (!r) return unexpected(std::move(r.error()));
    // Little-endian size in the last two header bytes: 05 00 gives 5, the only size accepted.
    const unsigned props_size = head[2] | (head[3] << 8);
    if (props_size != 5) return unexpected(corrupt_data("lzma: properties size " + std::to_string(props_size)));
    // 5 property bytes followed by an 8-byte size. These reads take the first 9 bytes of the
    // entry, so the decoder later starts at the LZMA data itself.
    std::uint8_t alone[13];
    r = in.read_exact(alone, 5);
    if (!r) return unexpected(std::move(r.error()));
    // All bits set is the .lzma notation for an unknown size; the decoder then relies on the end
    // marker.
    const std::uint64_t size = (entry.flags & 2u) ? UINT64_MAX : entry.size;
    // Low byte first: a size of 300 (0x12C) puts 0x2C in alone[5], 0x01 in alone[6] and zeros in
    // the rest.
    for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));

    auto d = std::make_unique<LzmaStreamDecoder>("lzma");
    const lzma_ret rc = lzma_alone_decoder(&d->strm_, decoder_memory_limit);
    if (rc != LZMA_OK) return unexpected(d->error(rc));
    d->prefix.assign(alone, alone + sizeof alone);
    return std::unique_ptr<Decoder>(std::move(d));
}

expected<std::unique_ptr<Decoder>, ZipError> make_xz_decoder() {
    auto d = std::make_unique<LzmaStreamDecoder>("xz");
    // Without the concatenation flag decoding ends after the first XZ stream. Exceeding the memory
    // limit surfaces from step() as LZMA_MEMLIMIT_ERROR.
    const lzma_ret rc = lzma_stream_decoder(&d->strm_, decoder_memory_limit, 0);
    if (rc != LZMA_OK) return unexpected(d->error(rc));
    return std::unique_ptr<Decoder>(std::move(d));
}

}  // namespace qls::zip

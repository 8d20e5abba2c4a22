// Deflate through zlib (raw streams: ZIP stores no zlib header).
#include <zlib.h>

#include <climits>
#include <string>

#include "zip/decoder.hpp"

namespace qls::zip {
namespace {

class DeflateDecoder final : public StepDecoder {
public:
    DeflateDecoder() = default;
    // Harmless when inflateInit2 failed or never ran: zlib rejects a stream without state and
    // frees nothing.
    ~DeflateDecoder() override { inflateEnd(&zs_); }
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;

    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own, and
    // the input fields.
    z_stream zs_{};

protected:
    expected<Step, ZipError> step(const std::uint8_t* in, std::size_t in_len, bool, char* out,
                                  std::size_t n) override {
        zs_.next_in = const_cast<Bytef*>(in);
        // zlib counts in 32 bits, so a larger buffer is offered in part; the counts below are
        // taken against the clamped values.
        zs_.avail_in = in_len > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_len);
        const uInt avail_in = zs_.avail_in;
        zs_.next_out = reinterpret_cast<Bytef*>(out);
        zs_.avail_out = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
        const uInt avail_out = zs_.avail_out;
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        Step s;
        s.consumed = avail_in - zs_.avail_in;
        s.produced = avail_out - zs_.avail_out;
        // Z_BUF_ERROR only says that no progress was possible. It is passed on as a step with zero
        // counts, which read() reports.
        if (rc == Z_STREAM_END) s.end = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return unexpected(corrupt_data(std::string("deflate: ") + (zs_.msg ? zs_.msg : zError(rc))));
        return s;
    }
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_deflate_decoder() {
    auto d = std::make_unique<DeflateDecoder>();
    // Negative window bits select raw deflate, with no header or checksum expected around the
    // data.
    if (inflateInit2(&d->zs_, -MAX_WBITS) != Z_OK) return unexpected(corrupt_data("deflate: cannot start zlib"));
    return std::unique_ptr<Decoder>(std::move(d));
}

}  // namespace qls::zip

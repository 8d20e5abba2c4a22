// Zstandard (method 93) through libzstd's streaming context: created here, fed step by step,
// freed with the decoder; its error names go into the error text.
#include <zstd.h>

#include <string>

#include "zip/decoder.hpp"

namespace qls::zip {
namespace {

class ZstdDecoder final : public StepDecoder {
public:
    ZstdDecoder() : ds_(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(ds_); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    ZSTD_DStream* ds_;

protected:
    expected<Step, ZipError> step(const std::uint8_t* in, std::size_t in_len, bool final_input, char* out,
                                  std::size_t n) override {
        ZSTD_inBuffer ib{in, in_len, 0};
        ZSTD_outBuffer ob{out, n, 0};
        const std::size_t rc = ZSTD_decompressStream(ds_, &ob, &ib);
        if (ZSTD_isError(rc)) return unexpected(corrupt_data(std::string("zstd: ") + ZSTD_getErrorName(rc)));
        Step s;
        s.consumed = ib.pos;
        s.produced = ob.pos;
        // A frame is complete; another frame may follow in the same entry.
        if (rc == 0 && final_input && ib.pos == in_len) s.end = true;
        return s;
    }
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_zstd_decoder() {
    auto d = std::make_unique<ZstdDecoder>();
    if (d->ds_ == nullptr) return unexpected(corrupt_data("zstd: cannot create a decompression context"));
    const std::size_t rc = ZSTD_initDStream(d->ds_);
    if (ZSTD_isError(rc)) return unexpected(corrupt_data(std::string("zstd: ") + ZSTD_getErrorName(rc)));
    return std::unique_ptr<Decoder>(std::move(d));
}

}  // namespace qls::zip

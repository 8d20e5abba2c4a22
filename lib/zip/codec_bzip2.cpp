// bzip2 through libbz2.
#include <bzlib.h>

#include <climits>
#include <string>

#include "zip/decoder.hpp"

namespace qls::zip {
namespace {

std::string bz_error_name(int rc) {
    switch (rc) {
        case BZ_DATA_ERROR: return "data error";
        case BZ_DATA_ERROR_MAGIC: return "bad magic";
        case BZ_MEM_ERROR: return "out of memory";
        case BZ_PARAM_ERROR: return "parameter error";
        default: return "error " + std::to_string(rc);
    }
}

// Both counters handed to libbz2 are 32-bit, so step() offers at most UINT_MAX bytes at a time and
// reports what was really used; the rest comes round again with the next call.
class Bzip2Decoder final : public StepDecoder {
public:
    Bzip2Decoder() = default;
    ~Bzip2Decoder() override {
        // Only a stream that BZ2_bzDecompressInit accepted holds state to release; started_ stays
        // false when the factory fails.
        if (started_) BZ2_bzDecompressEnd(&bz_);
    }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    // Public so that make_bzip2_decoder can initialise it in place; the stream must not move
    // afterwards, hence the deleted copies.
    bz_stream bz_{};
    bool started_ = false;

protected:
    expected<Step, ZipError> step(const std::uint8_t* in, std::size_t in_len, bool, char* out,
                                  std::size_t n) override {
        // libbz2 declares its input pointer non-const but only reads through it.
        bz_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        bz_.avail_in = in_len > UINT_MAX ? UINT_MAX : static_cast<unsigned>(in_len);
        const unsigned avail_in = bz_.avail_in;
        bz_.next_out = out;
        bz_.avail_out = n > UINT_MAX ? UINT_MAX : static_cast<unsigned>(n);
        const unsigned avail_out = bz_.avail_out;
        const int rc = BZ2_bzDecompress(&bz_);
        Step s;
        s.consumed = avail_in - bz_.avail_in;
        s.produced = avail_out - bz_.avail_out;
        // Running out of input is still BZ_OK here, with zero counts, and read() turns that into
        // an error.
        if (rc == BZ_STREAM_END) s.end = true;
        else if (rc != BZ_OK) return unexpected(corrupt_data("bzip2: " + bz_error_name(rc)));
        return s;
    }
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_bzip2_decoder() {
    auto d = std::make_unique<Bzip2Decoder>();
    // The two zeros mean no diagnostic output and the faster algorithm rather than the one that
    // saves memory.
    if (BZ2_bzDecompressInit(&d->bz_, 0, 0) != BZ_OK) return unexpected(corrupt_data("bzip2: cannot start"));
    d->started_ = true;
    return std::unique_ptr<Decoder>(std::move(d));
}

}  // namespace qls::zip

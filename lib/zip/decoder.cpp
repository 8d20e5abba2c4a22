/*
 * Chooses the decompressor for an entry and drives the codecs that work step by step. make_decoder
 * maps the method number to a factory; the resulting decoder is then called repeatedly with the
 * same CompressedInput. Step-based decoders share one loop that borrows a chunk, runs the codec on
 * it and gives back only what was used, while stored entries are copied straight through.
 */
#include "zip/decoder.hpp"

#include <cstring>
#include <string>

namespace qls::zip {

expected<std::size_t, ZipError> StepDecoder::read(CompressedInput& in, char* out, std::size_t n) {
    std::size_t produced = 0;
    // A codec may take input without giving output, for instance while reading a header. The loop
    // goes on until there is output, since returning 0 would tell the caller that the stream is
    // over.
    while (produced == 0 && !ended_) {
        auto span = in.fill();
        if (!span) return unexpected(std::move(span.error()));
        auto r = step(span->data(), span->size(), in.last_chunk(), out, n);
        if (!r) return unexpected(std::move(r.error()));
        in.consume(r->consumed);
        produced = r->produced;
        // The last step may also carry output: those bytes are returned now, and the next call
        // skips the loop and returns 0.
        if (r->end) {
            ended_ = true;
        } else if (r->consumed == 0 && r->produced == 0 && !r->internal) {
            // No progress: either the data ran out or the codec cannot go on with what it has.
            return unexpected(corrupt_data(span->empty() ? "compressed data ends early"
                                                         : "decoder makes no progress"));
        }
    }
    return produced;
}

namespace {

class StoredDecoder final : public Decoder {
public:
    expected<std::size_t, ZipError> read(CompressedInput& in, char* out, std::size_t n) override {
        auto span = in.fill();
        if (!span) return unexpected(std::move(span.error()));
        const std::size_t k = span->size() < n ? span->size() : n;
        // An empty span may have a null pointer, which memcpy does not accept even for zero bytes.
        if (k > 0) std::memcpy(out, span->data(), k);
        in.consume(k);
        return k;
    }
};

}  // namespace

expected<std::unique_ptr<Decoder>, ZipError> make_stored_decoder() {
    return std::unique_ptr<Decoder>(new StoredDecoder());
}

expected<std::unique_ptr<Decoder>, ZipError> make_decoder(const Entry& entry, CompressedInput& in) {
    // A number without an enumerator matches no case and falls through to the error below.
    switch (static_cast<Method>(entry.method)) {
        case Method::stored: return make_stored_decoder();
        case Method::deflate: return make_deflate_decoder();
        case Method::deflate64: return make_deflate64_decoder();
        case Method::bzip2: return make_bzip2_decoder();
        // This factory needs the input because it reads the LZMA properties at creation.
        case Method::lzma: return make_lzma_decoder(entry, in);
        case Method::zstd: return make_zstd_decoder();
        case Method::xz: return make_xz_decoder();
        case Method::ppmd: return make_ppmd_decoder(entry);
    }
    return unexpected(unsupported("compression method " + std::to_string(entry.method) + " of entry " +
                                  entry.name));
}

}  // namespace qls::zip

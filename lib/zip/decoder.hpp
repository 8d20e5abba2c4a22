#pragma once
// The decompressors behind an entry reader: one per method, each pulling the entry's compressed
// bytes from a CompressedInput.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/expected.hpp"
#include "zip/archive_file.hpp"
#include "zip/entry.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes between 1 and n bytes of decompressed data to out, or returns 0 at the end of the
    // compressed stream. n is never 0.
    virtual expected<std::size_t, ZipError> read(CompressedInput& in, char* out, std::size_t n) = 0;
};

// A decoder for codecs that take input and output buffers step by step (zlib style).
class StepDecoder : public Decoder {
public:
    expected<std::size_t, ZipError> read(CompressedInput& in, char* out, std::size_t n) final;

protected:
    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool end = false;  // the compressed stream is complete
        bool internal = false;  // the codec took bytes of its own (a rebuilt header)
    };
    // One call into the codec. `final_input` is true when `in` holds all that is left.
    virtual expected<Step, ZipError> step(const std::uint8_t* in, std::size_t in_len, bool final_input,
                                          char* out, std::size_t n) = 0;

private:
    bool ended_ = false;
};

// Memory a decoder may ask for (dictionaries, models); larger demands come from broken or
// hostile archives.
inline constexpr std::uint64_t decoder_memory_limit = 512ull * 1024 * 1024;

expected<std::unique_ptr<Decoder>, ZipError> make_stored_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_deflate_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_deflate64_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_bzip2_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_lzma_decoder(const Entry& entry, CompressedInput& in);
expected<std::unique_ptr<Decoder>, ZipError> make_xz_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_zstd_decoder();
expected<std::unique_ptr<Decoder>, ZipError> make_ppmd_decoder(const Entry& entry);

// The decoder for the entry's method; unsupported for any other method.
expected<std::unique_ptr<Decoder>, ZipError> make_decoder(const Entry& entry, CompressedInput& in);

}  // namespace qls::zip

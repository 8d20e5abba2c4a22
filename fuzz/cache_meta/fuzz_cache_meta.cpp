// Any side file the reader accepts must survive a write and a second read unchanged.
#include "download/cache_meta.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto meta = qls::download::read_cache_meta(text);
    // Refused input is a normal outcome; only accepted input has to survive the round trip.
    if (!meta) return 0;
    const std::string written = qls::download::write_cache_meta(*meta);
    const auto again = qls::download::read_cache_meta(written);
    // `again` is tested first, as the field comparisons dereference it.
    if (!again || again->url != meta->url || again->size != meta->size || again->sha1 != meta->sha1 ||
        again->etag != meta->etag || again->last_modified != meta->last_modified) {
        std::abort();
    }
    // The fields already match here; this also requires the writer to give the same bytes for
    // equal values.
    if (qls::download::write_cache_meta(*again) != written) std::abort();
    return 0;
}

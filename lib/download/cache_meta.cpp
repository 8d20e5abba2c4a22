#include "download/cache_meta.hpp"

#include "core/invariant.hpp"
#include "json/json.hpp"

namespace qls::download {

std::string write_cache_meta(const CacheMeta& meta) {
    auto text = json::to_string(meta);
    // Every member is a text or a number, and a string sink cannot fail.
    if (!text) broken_invariant("the cache side file cannot be written as JSON");
    return std::move(*text);
}

std::optional<CacheMeta> read_cache_meta(std::string_view text) {
    json::TextReader r(text);
    // Only the object form: an array of the members is no side file we wrote.
    if (r.peek() != json::Token::object) return std::nullopt;
    CacheMeta meta;
    if (!json::Codec<CacheMeta>::read(r, meta) || !r.finish()) return std::nullopt;
    return meta;
}

}  // namespace qls::download

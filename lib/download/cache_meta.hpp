#pragma once
// The ".cache" side file kept next to a cached download: what was downloaded (size,
// SHA-1) and the validators the server sent with it (ETag, Last-Modified).
#include "core/sha1.hpp"
#include "json/record.hpp"
#include "json/sha1.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qls::download {

struct CacheMeta {
    std::string url;
    std::uint32_t size = 0;
    Sha1 sha1{};
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
};

// Compact JSON, keys in the order url, size, sha1, etag, last_modified; absent
// validators are written as null.
std::string write_cache_meta(const CacheMeta& meta);

// A JSON object with url, size (unsigned 32-bit) and sha1 (40 hex digits) required and
// etag / last_modified optional (null or missing: absent); unknown keys are skipped.
// Invalid JSON, a repeated or missing key, a wrong type or trailing text give nothing:
// the side file is then unusable.
std::optional<CacheMeta> read_cache_meta(std::string_view text);

// 40 lower-case hex digits.
using json::sha1_hex;

}  // namespace qls::download

template <>
struct qls::json::Record<qls::download::CacheMeta> {
    using T = qls::download::CacheMeta;
    static constexpr std::string_view name = "CacheMeta";
    static constexpr auto members = std::make_tuple(
        json::required("url", &T::url), json::required("size", &T::size), json::required("sha1", &T::sha1),
        json::optional("etag", &T::etag).write_null(), json::optional("last_modified", &T::last_modified).write_null());
};

#pragma once
// The asset index: `VersionAssetIndex` (a version document's reference to its index file, with
// that file's download in the same object) and the index file itself, one `AssetObject` per
// asset path.
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>

#include "base/download.hpp"
#include "core/expected.hpp"
#include "core/sha1.hpp"
#include "json/error.hpp"
#include "json/record.hpp"

namespace qls::base {

struct VersionAssetIndex {
    std::string id;  // names the file indexes/<id>.json
    std::uint32_t total_size = 0;
    FileDownload download;  // of the index file
    bool operator==(const VersionAssetIndex&) const = default;
};

struct AssetObject {
    std::uint32_t size = 0;
    Sha1 hash{};  // the content's digest, which is also its stored name
    bool operator==(const AssetObject&) const = default;
};

struct AssetIndex {
    bool map_to_resources = false;
    bool virtual_ = false;
    std::unordered_map<std::string, AssetObject> objects;  // by asset path, taken as it stands
    bool operator==(const AssetIndex&) const = default;
};

// Reads an index file from its current offset through an 8192-byte buffer; what follows the
// index is not looked at. The caller opens and closes the file.
expected<AssetIndex, json::JsonPathError> deserialize_asset_index_file(int fd);

}  // namespace qls::base

template <>
struct qls::json::Record<qls::base::VersionAssetIndex> {
    using T = qls::base::VersionAssetIndex;
    static constexpr std::string_view name = "VersionAssetIndex";
    static constexpr auto members = std::make_tuple(json::required("id", &T::id),
                                                    json::required("totalSize", &T::total_size),
                                                    json::flatten(&T::download));
};

template <>
struct qls::json::Record<qls::base::AssetObject> {
    using T = qls::base::AssetObject;
    static constexpr std::string_view name = "AssetObject";
    static constexpr auto members =
        std::make_tuple(json::required("size", &T::size), json::required("hash", &T::hash));
};

template <>
struct qls::json::Record<qls::base::AssetIndex> {
    using T = qls::base::AssetIndex;
    static constexpr std::string_view name = "AssetIndex";
    static constexpr auto members = std::make_tuple(json::defaulted("map_to_resources", &T::map_to_resources),
                                                    json::defaulted("virtual", &T::virtual_),
                                                    json::required("objects", &T::objects));
};

/*
 * Parses an asset index document from an open descriptor into an AssetIndex.
 */
#include "base/asset_index.hpp"

#include "json/json.hpp"

namespace qls::base {

expected<AssetIndex, json::JsonPathError> deserialize_asset_index_file(int fd) {
    return json::from_file<AssetIndex>(fd);
}

}  // namespace qls::base

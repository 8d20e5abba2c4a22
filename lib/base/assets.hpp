#pragma once
// The assets step: the asset index (downloaded at once when missing or invalid, since its
// objects must be read now), every object checked or queued once per hash, and the plan of
// the legacy asset trees.
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "base/legacy_assets.hpp"
#include "core/expected.hpp"
#include "download/entry.hpp"

namespace qls::base {

struct AssetsResult {
    std::optional<std::string> index_id;       // ${assets_index_name}; absent without an index
    std::optional<LegacyAssetPlan> legacy;     // only for a `virtual` or `map_to_resources` index
};

// The URL of an asset object in the vendor's store: <base>/<first two hex digits>/<hex>.
std::string asset_object_url(std::string_view hash_hex);

// The first version of the hierarchy, child first, with `assetIndex` (its id and download)
// or `assets` (an id alone) names the index; none gives NoAssets and an empty result.
// Else AssetsLoading; the id checked as one path component; assets/indexes/<id>.json
// checked against its download (size and SHA-1 whenever given) and downloaded at once
// when invalid, with progress as DownloadProgress (a failure is `Download` with that one
// entry); a missing index without download is AssetsNotFound. AssetsLoaded, then every
// object checked (size, and SHA-1 with strict_assets_check) and queued into `batch`,
// each hash once; with a legacy plan every asset path is checked safe and recorded.
// VerifiedAssets last.
expected<AssetsResult, Error> load_assets(const Installer& installer, Handler& handler,
                                          std::span<const HierarchyVersion> hierarchy, download::Batch& batch);

}  // namespace qls::base

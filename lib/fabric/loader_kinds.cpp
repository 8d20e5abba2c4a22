// The loader table: the one place that gives each kind its service and its id prefix.
#include <array>
#include <string>

#include "core/invariant.hpp"
#include "fabric/api.hpp"

namespace qls::fabric {

namespace {

// Rows follow the enum's values: the lookup indexes by value and never compares the kind column,
// so a misplaced row would give a loader another one's service and prefix.
constexpr std::array<LoaderKindInfo, 4> kinds = {{
    {LoaderKind::Fabric, Endpoint::fabric_meta, "/v2", "fabric"},
    {LoaderKind::Quilt, Endpoint::quilt_meta, "/v3", "quilt"},
    {LoaderKind::LegacyFabric, Endpoint::legacyfabric_meta, "/v2", "legacyfabric"},
    {LoaderKind::Babric, Endpoint::babric_meta, "/v2", "babric"},
}};

}  // namespace

const LoaderKindInfo& loader_kind_info(LoaderKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kinds.size()) broken_invariant("unknown Fabric-family loader kind");
    return kinds[index];
}

// Fabric with game 1.20.1 and loader 0.15.0 gives "fabric-1.20.1-0.15.0".
std::string version_id(LoaderKind kind, std::string_view game_version, std::string_view loader_version) {
    std::string id(loader_kind_info(kind).prefix);
    id += '-';
    id += game_version;
    id += '-';
    id += loader_version;
    return id;
}

// The request paths appended later begin with a slash, so the table's API paths end without one.
Api Api::of(LoaderKind kind) {
    const LoaderKindInfo& info = loader_kind_info(kind);
    return Api(endpoint_url(info.endpoint) + std::string(info.api_path));
}

}  // namespace qls::fabric

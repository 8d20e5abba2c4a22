#pragma once
// The loaders' names: an identifier for machine codes ("fabric" in "fabric_fetch_loader")
// and a display name for human texts.
#include <string_view>

#include "fabric/selectors.hpp"
#include "forge/selectors.hpp"

namespace qls::cmd {

struct LoaderNames {
    std::string_view id;
    std::string_view name;
};

// Indexed by the loader kind's byte.
inline constexpr LoaderNames fabric_loaders[] = {
    {"fabric", "Fabric"}, {"quilt", "Quilt"}, {"legacyfabric", "LegacyFabric"}, {"babric", "Babric"}};

inline constexpr LoaderNames loader_names(fabric::LoaderKind kind) {
    return fabric_loaders[static_cast<unsigned>(kind)];
}

inline constexpr LoaderNames loader_names(forge::LoaderKind kind) {
    return kind == forge::LoaderKind::NeoForge ? LoaderNames{"neoforge", "NeoForge"} : LoaderNames{"forge", "Forge"};
}

}  // namespace qls::cmd

/*
 * Decides whether a loader counts as stable, by its flag or else its version text.
 */
#include "fabric/records.hpp"

namespace qls::fabric {

bool is_stable(const Loader& loader) {
    if (loader.stable) return *loader.stable;
    const std::string_view v = loader.version;
    return v.find("-beta") == std::string_view::npos && v.find("-pre") == std::string_view::npos;
}

}  // namespace qls::fabric

/*
 * Wraps an open archive entry in a stream from which the JSON reader pulls the requested profile
 * type, so one parse uses up the entry's reader.
 */
#include "forge/install_profile.hpp"

#include "base/entry_stream.hpp"
#include "json/json.hpp"

namespace qls::forge {

expected<LegacyInstallProfile, json::JsonPathError> read_legacy_install_profile(zip::EntryReader& entry) {
    base::EntryStream stream(entry);
    return json::from_stream<LegacyInstallProfile>(stream);
}

expected<ModernInstallProfile, json::JsonPathError> read_modern_install_profile(zip::EntryReader& entry) {
    base::EntryStream stream(entry);
    return json::from_stream<ModernInstallProfile>(stream);
}

}  // namespace qls::forge

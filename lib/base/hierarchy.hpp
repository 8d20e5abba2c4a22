#pragma once
// The version hierarchy: the root version and every version it inherits from, read child
// first from the versions directory, and the client jar of the root version.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/event.hpp"
#include "base/installer.hpp"
#include "core/expected.hpp"
#include "download/entry.hpp"

namespace qls::base {

// Child first: the root version, then its parent, up to the first version that inherits
// from none. Never empty once loaded.
using Hierarchy = std::vector<HierarchyVersion>;

// Reads installer.version and its parents from versions/<id>/<id>.json, emitting
// LoadHierarchy, then LoadVersion / NeedVersion / LoadedVersion per version, then
// LoadedHierarchy. A missing file is offered once to the handler (NeedVersion) before it
// is VersionNotFound; an id met twice is HierarchyLoop; an id that is not one path
// component is the unsafe-path error. An empty root id is VersionNotFound with no event.
expected<Hierarchy, Error> load_hierarchy(const Installer& installer, Handler& handler);

// versions/<root id>/<root id>.jar, checked against the first "client" download of the
// hierarchy and queued into `batch` when it is missing or invalid (SHA-1 only with
// strict_libraries_check). Without any client download the jar must already exist
// (ClientNotFound). Emits LoadClient and LoadedClient.
expected<std::filesystem::path, Error> load_client(const Installer& installer, Handler& handler,
                                                   std::span<const HierarchyVersion> hierarchy,
                                                   download::Batch& batch);

// Whether some version has the modern `arguments` member (the client jar then goes last
// in the class path, else first).
bool hierarchy_has_arguments(std::span<const HierarchyVersion> hierarchy);
// The first `mainClass`, child first.
std::optional<std::string_view> hierarchy_main_class(std::span<const HierarchyVersion> hierarchy);

}  // namespace qls::base

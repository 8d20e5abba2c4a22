#pragma once
// The base installer's events and its handler interface.
//
// The variant's index is the event's tag (0-30); upper layers keep these tags unchanged and
// append their own. Events borrow the installer's data: texts, paths and lists are valid only
// during on_event. Five events carry a mutable reference (features, retry, libraries, the two
// file lists, cancel) that the installer reads back when on_event returns.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/download.hpp"
#include "base/jvm_events.hpp"
#include "base/version_metadata.hpp"
#include "maven/gav.hpp"

namespace qls::base {

// One version of the loaded hierarchy, child first.
struct HierarchyVersion {
    std::string id;
    std::filesystem::path dir;  // versions/<id>
    // Documents stay unmerged. Lookups such as hierarchy_main_class walk the list and stop at the
    // first version that has the value, which is how a child overrides its parent.
    VersionMetadata metadata;
};

// One resolved library.
struct LoadedLibrary {
    maven::Gav gav;
    std::optional<std::filesystem::path> path;  // relative to the libraries directory
    std::optional<FileDownload> download;
    bool natives = false;
    // Without a download: the entry the document gives a file that only a loader's installer
    // writes (its address empty), whose size and SHA-1 tell a whole file from one cut short.
    std::optional<FileDownload> made_locally{};
    bool operator==(const LoadedLibrary&) const = default;
};

using FeatureSet = std::set<std::string>;

// The set arrives empty. Whatever the handler adds is used afterwards for the libraries and again
// for the launch arguments, so this is its one chance to switch a feature on.
struct FilterFeatures { FeatureSet& features; };                                   // 0
struct LoadedFeatures { const FeatureSet& features; };                             // 1
struct LoadHierarchy { std::string_view root_version; };                           // 2
struct LoadedHierarchy { std::span<const HierarchyVersion> hierarchy; };           // 3
struct LoadVersion { std::string_view version; const std::filesystem::path& file; };  // 4
// `retry` arrives false. A handler that sets it must have put the document at `file` before
// returning, because the loader reads that path once more at once and then gives up.
struct NeedVersion {                                                               // 5
    std::string_view version;
    const std::filesystem::path& file;
    bool& retry;
};
struct LoadedVersion { std::string_view version; const std::filesystem::path& file; };  // 6
struct LoadClient {};                                                              // 7
// The jar may not exist yet: this is also sent when the client was merely queued for the batch.
struct LoadedClient { const std::filesystem::path& file; };                        // 8
struct LoadLibraries {};                                                           // 9
struct FilterLibraries { std::vector<LoadedLibrary>& libraries; };                 // 10
struct LoadedLibraries { std::span<const LoadedLibrary> libraries; };              // 11
struct FilterLibrariesFiles {                                                      // 12
    std::vector<std::filesystem::path>& class_files;
    std::vector<std::filesystem::path>& natives_files;
};
struct LoadedLibrariesFiles {                                                      // 13
    std::span<const std::filesystem::path> class_files;
    std::span<const std::filesystem::path> natives_files;
};
struct NoLogger {};                                                                // 14
struct LoadLogger { std::string_view id; };                                        // 15
struct LoadedLogger { std::string_view id; };                                      // 16
struct NoAssets {};                                                                // 17
struct AssetsLoading { std::string_view id; };                                     // 18
struct AssetsLoaded { std::string_view id; std::size_t count; };                   // 19
struct VerifiedAssets { std::string_view id; std::size_t count; };                 // 20
// 21 LoadJvm, 22 FoundJvmSystemVersion, 24 WarnJvmUnsupportedPlatform,
// 25 WarnJvmMissingDistribution, 26 LoadedJvm: base/jvm_events.hpp
struct WarnJvmUnsupportedDynamicCrt {};  // 23: never emitted; keeps its tag's place
// Sent only when something is queued. Setting `cancel` ends the install with
// DownloadResourcesCancelled before the batch starts.
struct DownloadResources { bool& cancel; };                                        // 27
struct ResourcesDownloaded {};                                                     // 28
// Can arrive before DownloadResources: the vendor's runtime index and file list are fetched during
// the Java step and report through this same event.
struct DownloadProgress {                                                          // 29
    std::uint32_t count;
    std::uint32_t total_count;
    std::uint32_t size;
    std::uint32_t total_size;
};
struct BinariesExtracted { const std::filesystem::path& dir; };                    // 30

using Event = std::variant<FilterFeatures, LoadedFeatures, LoadHierarchy, LoadedHierarchy, LoadVersion,
                           NeedVersion, LoadedVersion, LoadClient, LoadedClient, LoadLibraries,
                           FilterLibraries, LoadedLibraries, FilterLibrariesFiles, LoadedLibrariesFiles,
                           NoLogger, LoadLogger, LoadedLogger, NoAssets, AssetsLoading, AssetsLoaded,
                           VerifiedAssets, LoadJvm, FoundJvmSystemVersion, WarnJvmUnsupportedDynamicCrt,
                           WarnJvmUnsupportedPlatform, WarnJvmMissingDistribution, LoadedJvm,
                           DownloadResources, ResourcesDownloaded, DownloadProgress, BinariesExtracted>;

// The cast loses nothing for indexes 0 to 30. A variant left valueless by an exception has index
// variant_npos, which would come out as 255.
inline constexpr std::uint8_t event_tag(const Event& e) { return static_cast<std::uint8_t>(e.index()); }

// The count catches an alternative added or dropped, and the pinned positions catch a shift across
// them. Swapping two alternatives between pinned positions, say 0 and 1, still compiles, so
// compare the order with the numbers above by hand.
static_assert(std::variant_size_v<Event> == 31);
static_assert(std::is_same_v<std::variant_alternative_t<21, Event>, LoadJvm>);
static_assert(std::is_same_v<std::variant_alternative_t<26, Event>, LoadedJvm>);
static_assert(std::is_same_v<std::variant_alternative_t<30, Event>, BinariesExtracted>);

class Handler {
public:
    virtual ~Handler() = default;
    // Runs inside the install step that sends the event, so a slow handler holds that step up.
    virtual void on_event(const Event& event) = 0;
};

}  // namespace qls::base

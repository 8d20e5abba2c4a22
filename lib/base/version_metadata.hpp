#pragma once
// The version document: one game version's identity and kind, the version it extends, the Java
// runtime and asset index it needs, its downloads, libraries, main class, launch arguments and
// logging. Read from a file, an archive entry or a text in memory; written by version_writer.
// Merging a version with the one it extends belongs to the installers.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/arguments.hpp"
#include "base/asset_index.hpp"
#include "base/date_time_json.hpp"
#include "base/download.hpp"
#include "base/library.hpp"
#include "base/logging.hpp"
#include "core/date_time.hpp"
#include "core/expected.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"

namespace qls::zip {
class EntryReader;
}

namespace qls::base {

// Also the kind of each entry of the game vendor's version manifest.
enum class VersionType : std::uint8_t { release, snapshot, old_beta, old_alpha };

struct VersionJavaVersion {
    std::optional<std::string> component;  // the vendor's runtime distribution
    std::uint32_t major_version = 0;
    bool operator==(const VersionJavaVersion&) const = default;
};

struct VersionMetadata {
    std::string id;
    std::optional<VersionType> type;
    std::optional<DateTime> time;
    std::optional<DateTime> release_time;
    std::optional<std::string> inherits_from;
    std::optional<std::uint32_t> minimum_launcher_version;
    std::optional<VersionJavaVersion> java_version;
    std::optional<VersionAssetIndex> asset_index;
    std::optional<std::string> assets;
    std::optional<std::uint32_t> compliance_level;
    VersionDownloads downloads;
    std::vector<VersionLibrary> libraries;  // document order
    std::optional<std::string> main_class;
    std::optional<std::string> minecraft_arguments;  // the legacy single-string game arguments
    std::optional<VersionArguments> arguments;
    VersionLoggingMap logging;
    bool operator==(const VersionMetadata&) const = default;
};

// A version document in its own heap allocation, for records that hold one (an installer
// profile's `versionInfo`). As a member, it is read with the enclosing record's reader, so its
// error paths continue the enclosing path (versionInfo.libraries[0].name).
using BoxedVersionMetadata = std::unique_ptr<VersionMetadata>;

// A version file, from its current offset through an 8192-byte buffer; what follows the
// document is not looked at. The caller opens and closes the file.
expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_file(int fd);
// The bytes of an archive entry (or any byte stream), with paths.
expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_zip(json::ByteStream& stream);
expected<VersionMetadata, json::JsonPathError> deserialize_version_metadata_zip(zip::EntryReader& entry);
expected<BoxedVersionMetadata, json::JsonPathError> deserialize_boxed_version_metadata_zip(zip::EntryReader& entry);
// A whole document in memory (an HTTP body): only whitespace may follow; errors carry no path.
expected<VersionMetadata, json::Error> deserialize_version_metadata_slice(std::string_view text);

}  // namespace qls::base

template <>
struct qls::json::Enumeration<qls::base::VersionType> {
    static constexpr std::array<std::string_view, 4> names = {"release", "snapshot", "old_beta", "old_alpha"};
};

template <>
struct qls::json::Record<qls::base::VersionJavaVersion> {
    using T = qls::base::VersionJavaVersion;
    static constexpr std::string_view name = "VersionJavaVersion";
    static constexpr auto members = std::make_tuple(json::optional("component", &T::component).write_null(),
                                                    json::required("majorVersion", &T::major_version));
};

template <>
struct qls::json::Record<qls::base::VersionMetadata> {
    using T = qls::base::VersionMetadata;
    static constexpr std::string_view name = "VersionMetadata";
    static constexpr auto members = std::make_tuple(
        json::required("id", &T::id), json::optional("type", &T::type), json::optional("time", &T::time),
        json::optional("releaseTime", &T::release_time), json::optional("inheritsFrom", &T::inherits_from),
        json::optional("minimumLauncherVersion", &T::minimum_launcher_version),
        json::optional("javaVersion", &T::java_version).path_stops(),
        json::optional("assetIndex", &T::asset_index).path_stops(), json::optional("assets", &T::assets),
        json::optional("complianceLevel", &T::compliance_level),
        json::defaulted("downloads", &T::downloads).omit_empty(),
        json::defaulted("libraries", &T::libraries).omit_empty(), json::optional("mainClass", &T::main_class),
        json::optional("minecraftArguments", &T::minecraft_arguments),
        json::optional("arguments", &T::arguments).path_stops(), json::defaulted("logging", &T::logging).omit_empty());
};

// The boxed document as a member of an enclosing record.
template <>
struct qls::json::Codec<qls::base::BoxedVersionMetadata> {
    template <class R>
    static bool read(R& r, qls::base::BoxedVersionMetadata& out) {
        auto doc = std::make_unique<qls::base::VersionMetadata>();
        if (!Codec<qls::base::VersionMetadata>::read(r, *doc)) return false;
        out = std::move(doc);
        return true;
    }
    static bool write(Writer& w, const qls::base::BoxedVersionMetadata& v) {
        return v ? Codec<qls::base::VersionMetadata>::write(w, *v) : w.null();
    }
};

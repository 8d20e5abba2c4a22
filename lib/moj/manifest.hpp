#pragma once
// The game vendor's version manifest: every published version with where its metadata is
// downloaded, and the ids of the latest release and snapshot. Fetched through the URL-keyed
// download cache, so the last copy also serves without a network.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time_json.hpp"
#include "base/download.hpp"
#include "base/error.hpp"
#include "base/version_metadata.hpp"
#include "core/date_time.hpp"
#include "core/expected.hpp"
#include "download/handler.hpp"
#include "json/record.hpp"

namespace qls::moj {

// An instant in UTC.
struct UtcTime {
    std::int64_t unix_seconds = 0;  // since 1970-01-01T00:00:00Z
    std::uint32_t nanos = 0;        // 0-999999999
    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

struct MojangManifestLatest {
    std::string release;
    std::string snapshot;
};

struct MojangManifestVersion {
    std::string id;  // also its directory name under versions/
    base::VersionType type = base::VersionType::release;
    UtcTime time;
    UtcTime release_time;
    std::optional<std::uint32_t> compliance_level;
    base::FileDownload download;  // url, size and sha1 stand in the version object itself
};

struct MojangManifest {
    MojangManifestLatest latest;
    std::vector<MojangManifestVersion> versions;  // document order

    // The entry of that id, or null.
    const MojangManifestVersion* find(std::string_view id) const;
};

// Path of the manifest under the metadata base URL.
inline constexpr std::string_view manifest_path = "/mc/game/version_manifest_v2.json";

// Downloads (or takes from the cache) and reads the manifest; blocks. Failures: a failed
// download as base::Error::Download (one entry), a document that does not read as
// base::Error::Internal with the JSON path error and the cache file as origin.
expected<std::unique_ptr<MojangManifest>, base::Error> request_manifest(download::Handler& progress);

// Reads a manifest from an open file at its current offset (8 KiB buffer, path tracking).
expected<MojangManifest, json::JsonPathError> read_manifest_file(int fd);

// Strict RFC 3339 date-time texts (no lenient retry), converted to UTC.
struct UtcTimeCodec {
    template <class R>
    static bool read(R& r, UtcTime& out) {
        DateTime t;
        if (!json::Rfc3339Codec::read(r, t)) return false;
        out = to_utc(t);
        return true;
    }
    static bool write(json::Writer& w, const UtcTime& v);
    static UtcTime to_utc(const DateTime& t);
};

}  // namespace qls::moj

template <>
struct qls::json::Record<qls::moj::MojangManifestLatest> {
    using T = qls::moj::MojangManifestLatest;
    static constexpr std::string_view name = "MojangManifestLatest";
    static constexpr auto members = std::make_tuple(json::required("release", &T::release),
                                                    json::required("snapshot", &T::snapshot));
};

template <>
struct qls::json::Record<qls::moj::MojangManifestVersion> {
    using T = qls::moj::MojangManifestVersion;
    using Time = qls::moj::UtcTimeCodec;
    static constexpr std::string_view name = "MojangManifestVersion";
    static constexpr auto members = std::make_tuple(
        json::required("id", &T::id), json::required("type", &T::type), json::required<Time>("time", &T::time),
        json::required<Time>("releaseTime", &T::release_time),
        json::optional("complianceLevel", &T::compliance_level), json::flatten(&T::download));
};

template <>
struct qls::json::Record<qls::moj::MojangManifest> {
    using T = qls::moj::MojangManifest;
    static constexpr std::string_view name = "MojangManifest";
    static constexpr auto members =
        std::make_tuple(json::required("latest", &T::latest), json::required("versions", &T::versions));
};

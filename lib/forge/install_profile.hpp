#pragma once
// The install profile ("install_profile.json") of a Forge-family installer archive, in its
// two formats: the legacy one (Forge up to 14.23.5.2847: an embedded version document and
// the universal jar inside the archive) and the modern one (libraries, processors and
// their data values). The caller chooses the format; the document is never sniffed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/download.hpp"
#include "base/version_metadata.hpp"
#include "core/expected.hpp"
#include "json/error.hpp"
#include "json/record.hpp"
#include "maven/gav.hpp"
#include "maven/gav_json.hpp"

namespace qls::zip {
class EntryReader;
}

namespace qls::forge {

struct LegacyInstall {
    maven::Gav path;        // where the universal jar goes below the libraries directory
    std::string file_path;  // the archive entry holding it
};

struct LegacyInstallProfile {
    LegacyInstall install;
    base::BoxedVersionMetadata version_info;  // the loader's version document
};

struct InstallLibraryDownloads {
    base::VersionLibraryDownload artifact;  // an empty url: the file is inside the archive
};

struct InstallLibrary {
    maven::Gav name;
    InstallLibraryDownloads downloads;
};

enum class ProcessorSide : std::uint8_t { client = 0, server = 1 };

struct InstallProcessor {
    maven::Gav jar;
    std::optional<std::vector<ProcessorSide>> sides;  // absent: every side
    std::vector<maven::Gav> classpath;
    std::vector<std::string> args;
    std::unordered_map<std::string, std::string> outputs;  // file -> SHA-1, both expanded
};

struct InstallDataEntry {
    std::string client;
    std::string server;  // read, never used: only clients are installed
};

using InstallData = std::unordered_map<std::string, InstallDataEntry>;

struct ModernInstallProfile {
    std::string minecraft;  // the game version the installer is built for
    std::string json;       // the archive entry of the loader's version document
    std::optional<maven::Gav> path;  // the loader's own jar
    std::vector<InstallLibrary> libraries;
    std::vector<InstallProcessor> processors;
    InstallData data;
};

// Reads the profile from an archive entry, tracking the JSON path of a failing value.
expected<LegacyInstallProfile, json::JsonPathError> read_legacy_install_profile(zip::EntryReader& entry);
expected<ModernInstallProfile, json::JsonPathError> read_modern_install_profile(zip::EntryReader& entry);

// "data": an object of entries, or an empty array (older installers write []). Anything
// else is one error at "data"; the inner cause is not reported.
struct InstallDataCodec {
    template <class R>
    static bool read(R& r, InstallData& out) {
        json::Value content;
        if (!r.read_content(content)) return false;
        if (content.kind() == json::Value::Kind::object) {
            json::ContentReader cr(content);
            if (json::Codec<InstallData>::read(cr, out)) return true;
        } else if (content.kind() == json::Value::Kind::array && content.array().empty()) {
            out.clear();
            return true;
        }
        return r.fail("data did not match any variant of untagged enum SomeOrSeq");
    }
    static bool write(json::Writer& w, const InstallData& v) { return json::Codec<InstallData>::write(w, v); }
};

}  // namespace qls::forge

template <>
struct qls::json::Record<qls::forge::LegacyInstall> {
    using T = qls::forge::LegacyInstall;
    static constexpr std::string_view name = "LegacyInstall";
    static constexpr auto members =
        std::make_tuple(json::required("path", &T::path), json::required("filePath", &T::file_path));
};

template <>
struct qls::json::Record<qls::forge::LegacyInstallProfile> {
    using T = qls::forge::LegacyInstallProfile;
    static constexpr std::string_view name = "LegacyInstallProfile";
    static constexpr auto members =
        std::make_tuple(json::required("install", &T::install), json::required("versionInfo", &T::version_info));
};

template <>
struct qls::json::Record<qls::forge::InstallLibraryDownloads> {
    using T = qls::forge::InstallLibraryDownloads;
    static constexpr std::string_view name = "InstallLibraryDownloads";
    static constexpr auto members = std::make_tuple(json::required("artifact", &T::artifact));
};

template <>
struct qls::json::Record<qls::forge::InstallLibrary> {
    using T = qls::forge::InstallLibrary;
    static constexpr std::string_view name = "InstallLibrary";
    static constexpr auto members =
        std::make_tuple(json::required("name", &T::name), json::required("downloads", &T::downloads));
};

template <>
struct qls::json::Enumeration<qls::forge::ProcessorSide> {
    static constexpr std::array<std::string_view, 2> names = {"client", "server"};
};

template <>
struct qls::json::Record<qls::forge::InstallProcessor> {
    using T = qls::forge::InstallProcessor;
    static constexpr std::string_view name = "InstallProcessor";
    static constexpr auto members = std::make_tuple(
        json::required("jar", &T::jar), json::optional("sides", &T::sides), json::defaulted("classpath", &T::classpath),
        json::defaulted("args", &T::args), json::defaulted("outputs", &T::outputs));
};

template <>
struct qls::json::Record<qls::forge::InstallDataEntry> {
    using T = qls::forge::InstallDataEntry;
    static constexpr std::string_view name = "InstallDataEntry";
    static constexpr auto members =
        std::make_tuple(json::required("client", &T::client), json::required("server", &T::server));
};

template <>
struct qls::json::Record<qls::forge::ModernInstallProfile> {
    using T = qls::forge::ModernInstallProfile;
    static constexpr std::string_view name = "ModernInstallProfile";
    static constexpr auto members = std::make_tuple(
        json::required("minecraft", &T::minecraft), json::required("json", &T::json), json::optional("path", &T::path),
        json::defaulted("libraries", &T::libraries), json::defaulted("processors", &T::processors),
        json::required<qls::forge::InstallDataCodec>("data", &T::data));
};

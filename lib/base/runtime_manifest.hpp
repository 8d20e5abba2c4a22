#pragma once
// The vendor's Java runtime documents: the runtime index (platform key -> component name ->
// variants, each pointing at a file list) and a runtime's file list (path -> directory, file
// or link).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/download.hpp"
#include "base/date_time_json.hpp"
#include "core/date_time.hpp"
#include "core/expected.hpp"
#include "json/error.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace qls::base {

struct JvmMetaManifestAvailability {
    std::uint32_t group = 0;
    std::uint8_t progress = 0;
    bool operator==(const JvmMetaManifestAvailability&) const = default;
};

struct JvmMetaManifestVersion {
    std::string name;  // the runtime's version text
    DateTime released{};
    bool operator==(const JvmMetaManifestVersion&) const = default;
};

// One published build of a component; the first one listed is installed.
struct JvmMetaManifestVariant {
    JvmMetaManifestAvailability availability;
    FileDownload manifest;  // the file list
    JvmMetaManifestVersion version;
    bool operator==(const JvmMetaManifestVariant&) const = default;
};

using JvmMetaManifestPlatform = std::unordered_map<std::string, std::vector<JvmMetaManifestVariant>>;
// The runtime index, by platform key.
using JvmMetaManifest = std::unordered_map<std::string, JvmMetaManifestPlatform>;

struct JvmManifestFileDownloads {
    FileDownload raw;
    std::optional<FileDownload> lzma;  // never used
    bool operator==(const JvmManifestFileDownloads&) const = default;
};

struct JvmManifestDirectory {
    bool operator==(const JvmManifestDirectory&) const = default;
};
struct JvmManifestRegularFile {
    JvmManifestFileDownloads downloads;
    bool executable = false;
    bool operator==(const JvmManifestRegularFile&) const = default;
};
struct JvmManifestLink {
    std::string target;  // relative to the directory holding the link
    bool operator==(const JvmManifestLink&) const = default;
};

// One entry of a file list, chosen by its member "type": "directory", "file" or "link".
struct JvmManifestFile {
    std::variant<JvmManifestDirectory, JvmManifestRegularFile, JvmManifestLink> kind;
    bool operator==(const JvmManifestFile&) const = default;
};

// A runtime's file list: paths relative to the runtime's directory.
struct JvmManifest {
    std::unordered_map<std::string, JvmManifestFile> files;
    bool operator==(const JvmManifest&) const = default;
};

// Both read from an open file at its offset, through an 8192-byte buffer.
expected<JvmMetaManifest, json::JsonPathError> read_jvm_meta_manifest(int fd);
expected<JvmManifest, json::JsonPathError> read_jvm_manifest(int fd);


}  // namespace qls::base

template <>
struct qls::json::Record<qls::base::JvmMetaManifestAvailability> {
    using T = qls::base::JvmMetaManifestAvailability;
    static constexpr std::string_view name = "JvmMetaManifestAvailability";
    static constexpr auto members =
        std::make_tuple(json::required("group", &T::group), json::required("progress", &T::progress));
};

template <>
struct qls::json::Record<qls::base::JvmMetaManifestVersion> {
    using T = qls::base::JvmMetaManifestVersion;
    static constexpr std::string_view name = "JvmMetaManifestVersion";
    static constexpr auto members = std::make_tuple(
        json::required("name", &T::name), json::required<qls::json::Rfc3339Codec>("released", &T::released));
};

template <>
struct qls::json::Record<qls::base::JvmMetaManifestVariant> {
    using T = qls::base::JvmMetaManifestVariant;
    static constexpr std::string_view name = "JvmMetaManifestVariant";
    static constexpr auto members =
        std::make_tuple(json::required("availability", &T::availability), json::required("manifest", &T::manifest),
                        json::required("version", &T::version));
};

template <>
struct qls::json::Record<qls::base::JvmManifestFileDownloads> {
    using T = qls::base::JvmManifestFileDownloads;
    static constexpr std::string_view name = "JvmManifestFileDownloads";
    static constexpr auto members =
        std::make_tuple(json::required("raw", &T::raw), json::optional("lzma", &T::lzma));
};

template <>
struct qls::json::Record<qls::base::JvmManifestRegularFile> {
    using T = qls::base::JvmManifestRegularFile;
    static constexpr std::string_view name = "File";
    static constexpr auto members =
        std::make_tuple(json::required("downloads", &T::downloads), json::defaulted("executable", &T::executable));
};

template <>
struct qls::json::Record<qls::base::JvmManifestLink> {
    using T = qls::base::JvmManifestLink;
    static constexpr std::string_view name = "Link";
    static constexpr auto members = std::make_tuple(json::required("target", &T::target));
};

template <>
struct qls::json::Record<qls::base::JvmManifest> {
    using T = qls::base::JvmManifest;
    static constexpr std::string_view name = "JvmManifest";
    static constexpr auto members = std::make_tuple(json::required("files", &T::files));
};

// The entry is read whole, then as the record its "type" names; the tag member itself is
// not a member of those records and is skipped by them.
template <>
struct qls::json::Codec<qls::base::JvmManifestFile> {
    static constexpr std::array<std::string_view, 3> names = {"directory", "file", "link"};

    template <class R>
    static bool read(R& r, qls::base::JvmManifestFile& out) {
        Token t = r.peek();
        if (t != Token::object) return r.unexpected(t, "internally tagged enum JvmManifestFile");
        Value content;
        if (!r.read_content(content)) return false;
        const Value* tag = nullptr;
        for (const Member& m : content.object())
            if (m.key == "type") {
                if (tag) return r.fail("duplicate field `type`");
                tag = &m.value;
            }
        if (!tag) return r.fail("missing field `type`");
        if (tag->kind() != Value::Kind::string) return r.fail("invalid type: expected variant identifier");
        const std::string& name = tag->string();
        if (name == names[0]) {
            out.kind.emplace<0>();
            return true;
        }
        if (name == names[1]) return read_buffered(r, content, out.kind.emplace<1>());
        if (name == names[2]) return read_buffered(r, content, out.kind.emplace<2>());
        std::string m = "unknown variant `";
        m += name;
        m += "`, expected ";
        m += text::variant_list(names.data(), names.size());
        return r.fail(std::move(m));
    }
    static bool write(Writer& w, const qls::base::JvmManifestFile& v) {
        if (!w.begin_object() || !w.key("type") || !w.string(names[v.kind.index()])) return false;
        bool ok = std::visit(
            [&](const auto& alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                if constexpr (std::is_same_v<A, qls::base::JvmManifestDirectory>)
                    return true;
                else
                    return detail::write_members(w, alt);
            },
            v.kind);
        return ok && w.end_object();
    }
};

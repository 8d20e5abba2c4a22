/*
 * Reads a version document and then the chain of versions it inherits from, and looks up launch
 * facts in the resulting list. load_hierarchy has to succeed first: load_client takes the front of
 * the list without testing for an empty one. The client download and the main class are taken from
 * the first version that has one, so a child overrides its parents.
 */
#include "base/hierarchy.hpp"

#include <cerrno>
#include <set>
#include <string>

#include "base/check_file.hpp"
#include "base/open_read.hpp"
#include "base/queue_download.hpp"
#include "base/safe_path.hpp"
#include "platform/open_regular.hpp"

namespace qls::base {
namespace {

// The version document at `file`, or none when it does not exist.
expected<std::optional<VersionMetadata>, Error> read_version(const std::filesystem::path& file) {
    auto fd = open_read(file);
    if (!fd) {
        // Only ENOENT counts as absent. Any other open failure, such as a denied permission, is an
        // error, so a file that exists but cannot be read is not offered to the handler as
        // missing.
        if (fd.error() == ENOENT) return std::optional<VersionMetadata>();
        return unexpected(Error::io_file(platform::open_regular_error(fd.error()), file));
    }
    auto metadata = deserialize_version_metadata_file(fd->get());
    if (!metadata) return unexpected(Error::json_file(std::move(metadata.error()), file));
    return std::optional<VersionMetadata>(std::move(*metadata));
}

}  // namespace

expected<Hierarchy, Error> load_hierarchy(const Installer& installer, Handler& handler) {
    if (installer.version.empty()) return unexpected(Error{VersionNotFound{}});
    handler.on_event(LoadHierarchy{installer.version});

    std::set<std::string, std::less<>> visited;
    Hierarchy hierarchy;
    std::string id = installer.version;
    for (;;) {
        // The id is recorded before its file is read, which ends a cycle: when a inherits from b
        // and b from a, the third pass finds a in the set.
        if (!visited.insert(id).second) return unexpected(Error{HierarchyLoop{id}});
        // Ids come from downloaded documents: each must name one directory of its own.
        if (auto safe = check_path_component(id); !safe) return unexpected(std::move(safe.error()));
        std::filesystem::path dir = installer.versions_dir / id;
        const std::filesystem::path file = dir / (id + ".json");
        handler.on_event(LoadVersion{id, file});

        auto metadata = read_version(file);
        if (!metadata) return unexpected(std::move(metadata.error()));
        if (!*metadata) {
            bool retry = false;
            // The handler answers through retry, which is read once on_event returns. The file is
            // then read one more time, and a second absence is final.
            handler.on_event(NeedVersion{id, file, retry});
            if (retry) {
                metadata = read_version(file);
                if (!metadata) return unexpected(std::move(metadata.error()));
            }
            if (!*metadata) return unexpected(Error{VersionNotFound{id}});
        }
        handler.on_event(LoadedVersion{id, file});

        // Taken before the next statement moves the metadata away. That statement also empties id,
        // which gets a value again only at the end of the pass.
        std::optional<std::string> parent = (*metadata)->inherits_from;
        hierarchy.push_back(HierarchyVersion{std::move(id), std::move(dir), std::move(**metadata)});
        if (!parent) break;
        id = std::move(*parent);
    }
    handler.on_event(LoadedHierarchy{hierarchy});
    return hierarchy;
}

expected<std::filesystem::path, Error> load_client(const Installer& installer, Handler& handler,
                                                   std::span<const HierarchyVersion> hierarchy,
                                                   download::Batch& batch) {
    handler.on_event(LoadClient{});
    // The jar is named after the root version even when a parent supplies the download.
    const HierarchyVersion& root = hierarchy.front();
    std::filesystem::path jar = root.dir / (root.id + ".jar");

    const FileDownload* client = nullptr;
    for (const HierarchyVersion& version : hierarchy) {
        if (auto it = version.metadata.downloads.find("client"); it != version.metadata.downloads.end()) {
            client = &it->second;
            break;
        }
    }
    if (client) {
        const std::optional<Sha1> sha1 = installer.strict_libraries_check ? client->sha1 : std::nullopt;
        auto valid = check_file(jar, client->size, sha1, false);
        if (!valid) return unexpected(std::move(valid.error()));
        // The jar is only queued here, so the path returned below may name a file that does not
        // exist until the batch has run.
        if (!*valid) queue_download(batch, *client, jar);
    } else {
        std::error_code ec;
        // Any kind of entry will do: a jar placed by hand is used as it is.
        if (!std::filesystem::exists(jar, ec)) return unexpected(Error{ClientNotFound{}});
    }
    handler.on_event(LoadedClient{jar});
    return jar;
}

bool hierarchy_has_arguments(std::span<const HierarchyVersion> hierarchy) {
    for (const HierarchyVersion& version : hierarchy) {
        if (version.metadata.arguments) return true;
    }
    return false;
}

// The result is a view of text held by the hierarchy, which must outlive it.
std::optional<std::string_view> hierarchy_main_class(std::span<const HierarchyVersion> hierarchy) {
    for (const HierarchyVersion& version : hierarchy) {
        if (version.metadata.main_class) return *version.metadata.main_class;
    }
    return std::nullopt;
}

}  // namespace qls::base

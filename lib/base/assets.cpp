/*
 * Picks the asset index that a version hierarchy names, gets it onto disk and walks its objects,
 * pushing a download for each distinct one that fails its check. load_assets drives the helpers in
 * a fixed order: find_index, ensure_index when a download is known, read_index, then one pass over
 * the objects. That pass matches repeated_objects to the map by position alone, so the map must
 * not change between the two walks. A failure returns at once and leaves in the caller's batch
 * whatever was already pushed.
 */
#include "base/assets.hpp"

#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/check_file.hpp"
#include "base/confined_dir.hpp"
#include "base/open_read.hpp"
#include "base/progress_adapter.hpp"
#include "base/safe_path.hpp"
#include "core/endpoints.hpp"
#include "platform/open_regular.hpp"
#include "platform/unique_fd.hpp"

namespace qls::base {
namespace {

// Both members borrow from the hierarchy's metadata, so a reference must not outlive the versions
// it was found in.
struct IndexRef {
    std::string_view id;
    const FileDownload* download = nullptr;  // none for a bare `assets` id
};

std::optional<IndexRef> find_index(std::span<const HierarchyVersion> hierarchy) {
    for (const HierarchyVersion& version : hierarchy) {
        // Within one version the full index wins over the bare id, but the nearer version wins
        // over both: a child with only `assets` "a" hides a parent's index "b", and "a" then has
        // no download.
        if (const auto& index = version.metadata.asset_index) return IndexRef{index->id, &index->download};
        if (const auto& assets = version.metadata.assets) return IndexRef{*assets, nullptr};
    }
    return std::nullopt;
}

// Checks the index against its download and fetches it now when it is missing or invalid;
// tells whether it was fetched.
expected<bool, Error> ensure_index(const FileDownload& download, const std::filesystem::path& file,
                                   Handler& handler) {
    // The digest is passed whatever strict_assets_check says, and a missing file counts as
    // invalid, so both cases lead to the download below.
    auto valid = check_file(file, download.size, download.sha1, false);
    if (!valid) return unexpected(std::move(valid.error()));
    if (*valid) return false;
    download::Entry entry(download.url, file);
    entry.size = download.size;
    entry.sha1 = download.sha1;
    DownloadProgressAdapter progress(handler);
    auto result = entry.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result))
        return unexpected(Error{Download{download::BatchResult::from_entry_error(std::move(*failed))}});
    return true;
}

expected<AssetIndex, Error> read_index(const IndexRef& ref, const std::filesystem::path& file, bool fetched) {
    auto fd = open_read(file);
    if (!fd) {
        // A missing file is AssetsNotFound only if nothing was fetched; right after a successful
        // fetch its absence is an I/O failure like the others.
        if (fd.error() == ENOENT && !fetched) return unexpected(Error{AssetsNotFound{std::string(ref.id)}});
        return unexpected(Error::io_file(platform::open_regular_error(fd.error()), file));
    }
    auto index = deserialize_asset_index_file(fd->get());
    if (!index) return unexpected(Error::json_file(std::move(index.error()), file));
    return std::move(*index);
}

// Per object in iteration order, whether an earlier one has the same hash: paths sharing one
// object are checked and downloaded once. Sorting the hashes beside their positions costs less
// than a hash set's nodes, and reads no map node while sorting.
std::vector<bool> repeated_objects(const std::unordered_map<std::string, AssetObject>& objects) {
    std::vector<std::pair<Sha1, std::uint32_t>> order;
    order.reserve(objects.size());
    // The size is read before the element is added, so it equals the entry's position in the map:
    // 0 for the first.
    for (const auto& entry : objects) order.emplace_back(entry.second.hash, static_cast<std::uint32_t>(order.size()));
    // Pairs order by hash, then by position, so the earliest entry leads each run of equal hashes
    // and stays unmarked.
    std::sort(order.begin(), order.end());
    std::vector<bool> repeated(order.size(), false);
    // Hashes A, B, A sort to (A,0), (A,2), (B,1); only k = 1 matches its neighbour, which marks
    // position 2. With no object or a single one the loop does not run.
    for (std::size_t k = 1; k < order.size(); ++k)
        if (order[k].first == order[k - 1].first) repeated[order[k].second] = true;
    return repeated;
}

// An object's name below the objects folder, "<first two hex digits>/<all 40>", as a C string.
struct ObjectName {
    static constexpr std::size_t length = 2 + 1 + 40;
    char text[length + 1];

    explicit ObjectName(const Sha1& hash) {
        constexpr char digits[] = "0123456789abcdef";
        // The full hash goes in first, after room for the prefix and slash; the prefix is then
        // copied from its first two digits, so the loop must come before it. A first byte of 0xab
        // gives "ab/ab...".
        char* hex = text + 3;
        for (std::size_t i = 0; i < hash.size(); ++i) {
            hex[2 * i] = digits[hash[i] >> 4];
            hex[2 * i + 1] = digits[hash[i] & 15];
        }
        text[0] = hex[0];
        text[1] = hex[1];
        text[2] = '/';
        text[length] = '\0';
    }
};

// The objects folder, opened once so that each object costs one lookup relative to it; when it
// cannot be opened, each object is looked up by its whole path (and a missing folder holds none).
class ObjectsDir {
public:
    explicit ObjectsDir(const std::filesystem::path& path) : path_(path) {
        fd_ = platform::UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // Only ENOENT sets the flag. After another failure, such as a denied permission, check
        // falls back to whole paths and each lookup reports its own error.
        if (!fd_) missing_ = errno == ENOENT;
    }

    expected<bool, Error> check(const char* name, std::optional<std::uint32_t> size, const std::optional<Sha1>& sha1) {
        if (fd_) return check_file_at(fd_.get(), path_, name, size, sha1, false);
        // Both members are fixed at construction, so folders made later in the pass do not change
        // this answer, and each object checked is then queued.
        if (missing_) return false;
        return check_file(path_ / name, size, sha1, false);
    }

private:
    // Held by reference: the path given to the constructor must outlive this object, as the local
    // in load_assets does.
    const std::filesystem::path& path_;
    platform::UniqueFd fd_;
    bool missing_ = false;
};

}  // namespace

std::string asset_object_url(std::string_view hash_hex) {
    std::string url = endpoint_url(Endpoint::resources);
    url += '/';
    url.append(hash_hex.substr(0, 2)).append(1, '/').append(hash_hex);
    return url;
}

expected<AssetsResult, Error> load_assets(const Installer& installer, Handler& handler,
                                          std::span<const HierarchyVersion> hierarchy, download::Batch& batch) {
    const auto ref = find_index(hierarchy);
    if (!ref) {
        handler.on_event(NoAssets{});
        return AssetsResult{};
    }
    handler.on_event(AssetsLoading{ref->id});
    // The id comes from a document and becomes a file name and a folder name below, so it must
    // pass before either path is built.
    if (auto safe = check_path_component(ref->id); !safe) return unexpected(std::move(safe.error()));
    const std::filesystem::path index_file = installer.assets_dir / "indexes" / (std::string(ref->id) + ".json");

    bool fetched = false;
    // Without a download the index is used as it lies on disk, with no size or digest to compare.
    if (ref->download) {
        auto got = ensure_index(*ref->download, index_file, handler);
        if (!got) return unexpected(std::move(got.error()));
        fetched = *got;
    }
    auto index = read_index(*ref, index_file, fetched);
    if (!index) return unexpected(std::move(index.error()));
    // Counts asset paths, not distinct objects, so both events can report more than is checked.
    const std::size_t count = index->objects.size();
    handler.on_event(AssetsLoaded{ref->id, count});

    AssetsResult result;
    result.index_id = std::string(ref->id);
    // Either flag calls for a plan; map_to_resources is also recorded in it.
    if (index->virtual_ || index->map_to_resources) {
        result.legacy = LegacyAssetPlan{installer.assets_dir / "virtual" / ref->id, index->map_to_resources, {}};
        result.legacy->assets.reserve(count);
    }

    const std::filesystem::path objects_dir = installer.assets_dir / "objects";
    ObjectsDir objects(objects_dir);
    ConfinedDir assets_dir(installer.assets_dir);
    const std::vector<bool> repeated = repeated_objects(index->objects);
    std::size_t at = 0;
    for (const auto& [asset_path, object] : index->objects) {
        // Advanced before anything can skip the rest of the body, so the position stays in step
        // with the map.
        const bool again = repeated[at++];
        const ObjectName name(object.hash);
        // Recorded before repeats are skipped, because two paths sharing one object still need an
        // entry each.
        if (result.legacy) {
            std::filesystem::path relative(asset_path);
            if (auto safe = check_relative_path(relative); !safe) return unexpected(std::move(safe.error()));
            result.legacy->assets.push_back(LegacyAsset{std::move(relative), objects_dir / name.text, object.size});
        }
        // Paths sharing one object are checked and downloaded once.
        if (again) continue;
        // Without the strict check no object content is hashed: existence and size decide.
        const std::optional<Sha1> sha1 = installer.strict_assets_check ? std::optional<Sha1>(object.hash) : std::nullopt;
        auto valid = objects.check(name.text, object.size, sha1);
        if (!valid) return unexpected(std::move(valid.error()));
        if (!*valid) {
            const std::string_view relative(name.text, ObjectName::length);
            std::string file_text = objects_dir.native();
            file_text.append("/").append(relative);
            // The path is relative to the assets directory, hence the leading "objects". Objects
            // that share their first two digits share this parent.
            if (auto made = assets_dir.make_parent(std::filesystem::path("objects").append(relative)); !made)
                return unexpected(std::move(made.error()));
            // Dropping the first three characters, "ab/", leaves the 40 digits, since
            // asset_object_url adds the prefix itself.
            download::Entry& entry = batch.push(asset_object_url(relative.substr(3)), std::move(file_text));
            entry.size = object.size;
            // The digest goes with the download even when the strict check is off.
            entry.sha1 = object.hash;
        }
    }
    handler.on_event(VerifiedAssets{ref->id, count});
    return result;
}

}  // namespace qls::base

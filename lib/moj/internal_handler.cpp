/*
 * Reacts to four of the base installer's events before the caller sees them, and passes on those
 * whose hook succeeded. Version events are checked against one manifest, which is either handed in
 * or fetched on the first check and then kept for the rest of the install. The hooks steer the
 * base installer by writing through the event: features, libraries and the retry flag. A failing
 * hook stores its error and holds its event back; the install reads that error once the base
 * installer has returned.
 */
#include "moj/internal_handler.hpp"

#include <cerrno>
#include <unistd.h>
#include <utility>
#include <variant>

#include "base/check_file.hpp"
#include "download/entry.hpp"
#include "moj/library_fixes.hpp"

namespace qls::moj {

namespace {

// Indexed by QuickPlay::kind(), so the order must match its variant: a Multiplayer choice has kind
// 2 and yields "is_quick_play_multiplayer".
constexpr std::string_view quick_play_features[] = {"has_quick_plays_support", "is_quick_play_singleplayer",
                                                    "is_quick_play_multiplayer", "is_quick_play_realms"};

base::Error download_failed(download::EntryError error) {
    return base::Error{base::Download{download::BatchResult::from_entry_error(std::move(error))}};
}

}  // namespace

InternalHandler::InternalHandler(moj::Handler& handler, const Installer& options, std::string& root_parent_id,
                                 std::unique_ptr<MojangManifest> manifest)
    : handler_(handler),
      options_(options),
      root_parent_id_(root_parent_id),
      manifest_(std::move(manifest)),
      progress_(handler) {}

void InternalHandler::on_event(const base::Event& event) {
    bool forward = true;
    if (const auto* e = std::get_if<base::FilterFeatures>(&event)) {
        forward = on_filter_features(*e);
    } else if (const auto* e = std::get_if<base::LoadedHierarchy>(&event)) {
        // Writes into the string owned by the running install, which hands it to complete_launch
        // afterwards. An empty hierarchy leaves it as it was.
        if (!e->hierarchy.empty()) root_parent_id_ = e->hierarchy.back().id;
    } else if (const auto* e = std::get_if<base::LoadVersion>(&event)) {
        forward = on_load_version(*e);
    } else if (const auto* e = std::get_if<base::NeedVersion>(&event)) {
        forward = on_need_version(*e);
    } else if (const auto* e = std::get_if<base::FilterLibraries>(&event)) {
        forward = on_filter_libraries(*e);
    }
    // Forwarded after the hook, so the caller's handler gets the event with this layer's changes
    // already made, and an InvalidatedVersion arrives ahead of its LoadVersion.
    if (forward) send(from_base(event));
}

bool InternalHandler::on_filter_features(const base::FilterFeatures& e) {
    if (options_.demo) e.features.emplace("is_demo_user");
    if (options_.resolution) e.features.emplace("has_custom_resolution");
    if (options_.quick_play) e.features.emplace(quick_play_features[options_.quick_play->kind()]);
    return true;
}

bool InternalHandler::on_load_version(const base::LoadVersion& e) {
    // Tested before the manifest is needed, so an install whose versions are all excluded does not
    // fetch it here.
    if (is_fetch_excluded(options_.fetch_exclude, e.version)) return true;
    if (!manifest_) {
        auto fetched = request_manifest(progress_);
        if (!fetched) {
            fail(std::move(fetched).error());
            return false;
        }
        manifest_ = std::move(*fetched);
    }
    const MojangManifestVersion* listed = manifest_->find(e.version);
    // An id the manifest does not list has no size or digest to check against, so its file is left
    // alone.
    if (!listed) return true;
    // A missing file is left to the base installer, which then asks for it (NeedVersion).
    auto valid = base::check_file(e.file, listed->download.size, listed->download.sha1, true);
    if (!valid) {
        fail(std::move(valid).error());
        return false;
    }
    if (*valid) return true;
    // ENOENT counts as success: the file being gone is the state wanted.
    if (::unlink(e.file.c_str()) != 0 && errno != ENOENT) {
        fail(base::Error::io_file(AnyError::from_errno(errno), e.file));
        return false;
    }
    send(Event(InvalidatedVersion{e.version}));
    return true;
}

bool InternalHandler::on_need_version(const base::NeedVersion& e) {
    // Also for a version excluded from checks: a manifest fetched for another version of
    // this install still serves its download.
    const MojangManifestVersion* listed = manifest_ ? manifest_->find(e.version) : nullptr;
    // With retry untouched, the base installer deals with the missing version itself.
    if (!listed) return true;
    send(Event(FetchVersion{e.version}));
    download::Entry entry(listed->download.url, e.file);
    entry.size = listed->download.size;
    entry.sha1 = listed->download.sha1;
    auto result = entry.download(progress_);
    if (auto* failed = std::get_if<download::EntryError>(&result)) {
        fail(download_failed(std::move(*failed)));
        return false;
    }
    send(Event(FetchedVersion{e.version}));
    // Set only after the download succeeded, so a failed one does not ask for another attempt.
    e.retry = true;
    return true;
}

bool InternalHandler::on_filter_libraries(const base::FilterLibraries& e) {
    if (options_.fix_broken_authlib && fix_broken_authlib(e.libraries)) send(Event(FixedBrokenAuthlib{}));
    if (options_.fix_lwjgl) {
        const std::string& version = *options_.fix_lwjgl;
        // Must come before force_lwjgl, which relies on an accepted version. An authlib
        // replacement made above stays in the list even if this refuses.
        if (!lwjgl_version_accepted(version)) {
            fail(LwjglFixNotFound{version});
            return false;
        }
        force_lwjgl(e.libraries, version);
    }
    return true;
}

}  // namespace qls::moj

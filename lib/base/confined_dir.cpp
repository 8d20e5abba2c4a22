/*
 * Creates and inspects paths beneath one base directory, looking each up from a single descriptor.
 * The public methods that touch the disk first call base(), which opens the directory on first
 * use, then a platform call that reports errno values or escapes_base; failure() turns those into
 * errors.
 */
#include "base/confined_dir.hpp"

#include <cerrno>
#include <fcntl.h>

#include "base/safe_path.hpp"
#include "platform/beneath.hpp"

namespace qls::base {

expected<int, int> ConfinedDir::base() {
    // A failed open leaves the descriptor empty, so the next call tries again.
    if (!fd_) {
        auto opened = platform::open_base_dir(path_, true);
        if (!opened) return unexpected(opened.error());
        fd_ = std::move(*opened);
    }
    return fd_.get();
}

Error ConfinedDir::failure(int err, const std::filesystem::path& relative, bool dir) const {
    if (err == platform::escapes_base) return unsafe_path_error(relative);
    if (dir) return Error::create_dir(AnyError::from_errno(err), path_ / relative);
    return Error::io_file(AnyError::from_errno(err), path_ / relative);
}

// The descriptor stays owned by this object: callers must not close it or use it after the object
// is gone.
expected<int, Error> ConfinedDir::fd() {
    auto at = base();
    if (!at) return unexpected(Error::create_dir(AnyError::from_errno(at.error()), path_));
    return *at;
}

expected<platform::UniqueFd, Error> ConfinedDir::make_dirs(const std::filesystem::path& relative) {
    auto at = base();
    if (!at) return unexpected(failure(at.error(), relative, true));
    auto dir = platform::make_dirs_beneath(*at, relative);
    if (!dir) return unexpected(failure(dir.error(), relative, true));
    return std::move(*dir);
}

expected<void, Error> ConfinedDir::make_parent(const std::filesystem::path& relative) {
    std::filesystem::path parent = relative.parent_path();
    // For "objects/0a/0af3" the key is "objects/0a". A remembered parent is not looked up again,
    // so one deleted in the meantime is not remade.
    if (made_.contains(parent.native())) return {};
    auto at = base();
    if (!at) return unexpected(failure(at.error(), parent, true));
    auto dir = platform::make_dirs_beneath(*at, parent);
    // An escape names the file that was to be written there.
    if (!dir) return unexpected(failure(dir.error(), dir.error() == platform::escapes_base ? relative : parent, true));
    // Recorded only after success, so a failed directory is tried again.
    made_.insert(std::move(parent).native());
    return {};
}

expected<void, Error> ConfinedDir::check_inside(const std::filesystem::path& relative) {
    auto at = base();
    if (!at) return unexpected(failure(at.error(), relative, false));
    // O_PATH locates the target without opening its content, so no read permission on the file is
    // needed. A missing target is a failure too.
    auto found = platform::open_beneath(*at, relative, O_PATH);
    if (!found) return unexpected(failure(found.error(), relative, false));
    return {};
}

expected<DiskEntry, Error> ConfinedDir::entry(const std::filesystem::path& relative) {
    auto at = base();
    if (!at) return unexpected(failure(at.error(), relative, false));
    auto link = platform::read_link_beneath(*at, relative);
    if (!link) {
        // ENOTDIR means a leading name is not a directory, so nothing can exist at the path; both
        // cases give a default entry instead of an error.
        if (link.error() == ENOENT || link.error() == ENOTDIR) return DiskEntry{};
        return unexpected(failure(link.error(), relative, false));
    }
    // Something exists there but is not a link, so there is no text to return.
    if (!*link) return DiskEntry{DiskEntry::Kind::other, {}};
    return DiskEntry{DiskEntry::Kind::link, std::move(**link)};
}

}  // namespace qls::base

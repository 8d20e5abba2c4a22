/*
 * Opens each parent directory once, under a lock, and keeps it in a map keyed by the path's exact
 * text.
 */
#include "download/target_dirs.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace qls::download {

expected<int, int> TargetDirs::holding(const std::filesystem::path& file) {
    std::filesystem::path parent = file.parent_path();
    // A bare "a.jar" has an empty parent, and opening "" would fail with ENOENT.
    if (parent.empty()) parent = ".";
    std::lock_guard lock(mutex_);
    auto found = dirs_.find(parent.native());
    if (found != dirs_.end()) return found->second.get();
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    platform::UniqueFd dir(::open(parent.c_str(), flags));
    if (!dir && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return unexpected(ec.value());
        dir.reset(::open(parent.c_str(), flags));
    }
    if (!dir) return unexpected(errno);
    // Read before the move hands the descriptor to the map, which owns it from then on.
    const int fd = dir.get();
    dirs_.emplace(std::move(parent).native(), std::move(dir));
    return fd;
}

}  // namespace qls::download

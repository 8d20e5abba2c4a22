/*
 * Follows the links of a path's last component one at a time with lstat and readlink, without
 * resolving links in the folders before it or tidying "..".
 */
#include "platform/link_target.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qls::platform {

expected<std::filesystem::path, AnyError> final_link_target(const std::filesystem::path& path) {
    // The kernel's own limit on links followed in one lookup.
    constexpr int max_links = 40;
    std::filesystem::path current = path;
    for (int hops = 0; hops <= max_links; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // A dangling link ends here too: its missing target is the answer.
            if (errno == ENOENT) return current;
            return unexpected(AnyError::from_errno(errno));
        }
        if (!S_ISLNK(st.st_mode)) return current;
        // One byte more than the reported length, so a completely filled buffer shows that the
        // text may be cut. Some file systems, /proc among them, report 0, hence the 255.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return unexpected(AnyError::from_errno(errno));
        // The link changed between lstat and readlink: read it again.
        if (static_cast<std::size_t>(n) == target.size()) {
            --hops;
            continue;
        }
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(target);
        // A link /a/b with the text "../c" gives /a/../c.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return unexpected(AnyError::from_errno(ELOOP));
}

}  // namespace qls::platform

#include "platform/beneath.hpp"

#include "platform/path_names.hpp"

#include <atomic>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qls::platform {
namespace {

constexpr int max_link_hops = 40;

// The names of `path` put at the front or the back of `out` (a link's target goes before what
// is left of the path).
void split_into(std::string_view path, std::deque<std::string>& out, bool front) {
    const std::vector<std::string_view> names = path_names(path);
    out.insert(front ? out.begin() : out.end(), names.begin(), names.end());
}

expected<UniqueFd, int> fd_or_errno(long fd) {
    if (fd < 0) return unexpected(errno);
    return UniqueFd(static_cast<int>(fd));
}

// Whether openat2 is known to be missing (ENOSYS once is enough).
std::atomic<bool> no_openat2{false};

// The target of a link, or the errno of readlinkat (EINVAL: not a link).
expected<std::string, int> link_text(int dir, const char* name) {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir, name, buf.data(), buf.size());
    if (n < 0) return unexpected(errno);
    if (static_cast<std::size_t>(n) == buf.size()) return unexpected(ENAMETOOLONG);
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

}  // namespace

AnyError unsafe_path_io_error() {
    return AnyError::io(IoKind::invalid_input, "path is not relative or contains unsafe components");
}

expected<UniqueFd, int> open_base_dir(const std::filesystem::path& dir, bool create) {
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return unexpected(ec.value());
    }
    return fd_or_errno(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

expected<UniqueFd, int> open_beneath(int base, const std::filesystem::path& relative, int flags, mode_t mode) {
    if (!no_openat2.load(std::memory_order_relaxed)) {
        const char* name = relative.empty() ? "." : relative.c_str();
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        while (true) {
            const long fd = ::syscall(SYS_openat2, base, name, &how, sizeof how);
            if (fd >= 0) return UniqueFd(static_cast<int>(fd));
            // EAGAIN: a rename elsewhere raced the ".." check; the kernel asks to try again.
            if (errno == EINTR || errno == EAGAIN) continue;
            // EPERM: a system-call filter that does not know openat2 (the walk finds a real
            // permission failure again).
            if (errno == EPERM) break;
            if (errno != ENOSYS) return unexpected(errno);
            no_openat2.store(true, std::memory_order_relaxed);
            break;
        }
    }
    return open_beneath_walk(base, relative, flags, mode);
}

expected<UniqueFd, int> open_beneath_walk(int base, const std::filesystem::path& relative, int flags,
                                          mode_t mode) {
    const std::string_view path = relative.native();
    if (!path.empty() && path.front() == '/') return unexpected(escapes_base);
    std::deque<std::string> rest;
    split_into(path, rest, false);
    std::vector<UniqueFd> dirs;  // where the walk stands, one descriptor per level below the base
    int hops = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        const int at = dirs.empty() ? base : dirs.back().get();
        if (name == "..") {
            if (dirs.empty()) return unexpected(escapes_base);
            dirs.pop_back();
            continue;
        }
        const bool last = rest.empty();
        auto link = link_text(at, name.c_str());
        if (link && !(last && (flags & O_NOFOLLOW) != 0)) {
            if (++hops > max_link_hops) return unexpected(ELOOP);
            if (link->empty()) return unexpected(ENOENT);
            if (link->front() == '/') return unexpected(escapes_base);
            split_into(*link, rest, true);
            continue;
        }
        if (!link && link.error() != EINVAL && (link.error() != ENOENT || !last)) return unexpected(link.error());
        // Not a link (or nothing there, for the last name): O_NOFOLLOW refuses a link swapped in since.
        if (!last) {
            auto dir = fd_or_errno(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dir) return dir;
            dirs.push_back(std::move(*dir));
            continue;
        }
        return fd_or_errno(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    }
    // The path ends on a directory reached by ".." or a link to one.
    return fd_or_errno(::openat(dirs.empty() ? base : dirs.back().get(), ".", flags | O_CLOEXEC, mode));
}

expected<UniqueFd, int> open_no_follow(int dir, const char* name, int flags, mode_t mode) {
    return fd_or_errno(::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

expected<UniqueFd, int> make_dirs_beneath(int base, const std::filesystem::path& relative) {
    std::deque<std::string> names;
    split_into(relative.native(), names, false);
    auto prefix = [&](std::size_t count) {
        std::filesystem::path p;
        for (std::size_t i = 0; i < count; ++i) p /= names[i];
        return open_beneath(base, p, O_PATH | O_DIRECTORY);
    };
    // Most directories exist already: one look-up. Otherwise from the deepest existing one down.
    std::size_t have = names.size();
    auto dir = prefix(have);
    while (!dir && dir.error() == ENOENT && have > 0) dir = prefix(--have);
    if (!dir) return dir;
    for (std::size_t i = have; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        if (::mkdirat(dir->get(), name, 0777) == 0) {
            dir = fd_or_errno(::openat(dir->get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        } else if (errno == EEXIST) {
            // Made meanwhile, or a link: resolved from the base like any other path.
            dir = prefix(i + 1);
        } else {
            return unexpected(errno);
        }
        if (!dir) return dir;
    }
    return dir;
}

expected<std::optional<std::string>, int> read_link_beneath(int base, const std::filesystem::path& relative) {
    auto dir = open_beneath(base, relative.parent_path(), O_PATH | O_DIRECTORY);
    if (!dir) return unexpected(dir.error());
    const std::filesystem::path name = relative.filename();
    auto link = link_text(dir->get(), name.empty() ? "." : name.c_str());
    if (link) return std::optional<std::string>(std::move(*link));
    if (link.error() == EINVAL) return std::optional<std::string>();
    return unexpected(link.error());
}

}  // namespace qls::platform

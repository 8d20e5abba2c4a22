#include "download/part_file.hpp"

#include "platform/beneath.hpp"
#include "platform/replacement_file.hpp"
#include "platform/unique_fd.hpp"
#include "runtime/blocking.hpp"
#include "runtime/loop.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <coroutine>
#include <string>
#include <system_error>

namespace qls::download {

struct PartFile::State {
    std::filesystem::path target;
    // The directory the `.part` file and the target are named in (a batch's, or AT_FDCWD with
    // the whole paths as names).
    int dir = AT_FDCWD;
    std::string target_name;
    std::string part_name;
    bool executable = false;
    int fd = -1;
    // An executable's lock, on a descriptor that only reads: its writing one is closed before
    // the rename, and the lock must last through it. Otherwise the lock is on `fd`.
    int lock_fd = -1;
    EVP_MD_CTX* sha = nullptr;
    // Owned by the worker while `busy`.
    std::string buf;
    int write_errno = 0;  // first failed write; -1 for a write that took no bytes
    bool busy = false;
    std::coroutine_handle<> waiter;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (lock_fd >= 0) ::close(lock_fd);
        EVP_MD_CTX_free(sha);
    }
};

namespace {

AnyError write_error(int err) {
    if (err == -1) return AnyError::io(IoKind::write_zero, "failed to write whole buffer");
    return AnyError::from_errno(err);
}

bool reset_digest(EVP_MD_CTX* sha) { return EVP_DigestInit_ex(sha, EVP_sha1(), nullptr) == 1; }

// Waits until no write of the `.part` file is in flight.
struct Idle {
    PartFile::State& st;
    bool await_ready() const noexcept { return !st.busy; }
    void await_suspend(std::coroutine_handle<> h) noexcept { st.waiter = h; }
    void await_resume() const noexcept {}
};

void write_job(PartFile::State& st) {
    const char* p = st.buf.data();
    std::size_t left = st.buf.size();
    while (left > 0) {
        const ssize_t n = ::write(st.fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            st.write_errno = errno;
            return;
        }
        if (n == 0) {
            st.write_errno = -1;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    EVP_DigestUpdate(st.sha, st.buf.data(), st.buf.size());
}

// The n-th name a download of `target` tries for its `.part` file.
std::string candidate(const std::string& target, unsigned n) {
    if (n == 0) return target + ".part";
    return target + "." + std::to_string(n) + ".part";
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// Something already stands at a `.part` file's name; no download writes through it. Removed
// when it is a link, a file with more than one name, another kind of file, an empty folder, or
// a `.part` file that no download holds the lock of (its run ended: the kernel drops a lock
// with its holder): 0, the name may be tried again. Kept when another download holds it, or
// a folder that is not empty stands there: EBUSY, the next name is tried. Other failures are
// errno values.
int clear_name(int dir, const char* name) {
    struct stat found {};
    if (::fstatat(dir, name, &found, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    platform::UniqueFd locked;  // held until the name is removed: its creator may be about to lock it
    if (S_ISREG(found.st_mode) && found.st_nlink == 1) {
        auto opened = platform::open_no_follow(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        // Gone or swapped for a link since: looked at again.
        if (!opened) return opened.error() == ENOENT || opened.error() == ELOOP ? 0 : EBUSY;
        locked = std::move(*opened);
        const int fd = locked.get();
        struct stat held {};
        if (::fstat(fd, &held) != 0) return errno;
        if (!same_file(held, found)) return 0;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
        // Still at the name: it may have been renamed over its target while the lock was tried.
        struct stat named {};
        if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        if (!same_file(held, named)) return 0;
    }
    if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return errno == ENOTEMPTY || errno == EEXIST || errno == EBUSY ? EBUSY : errno;
}

// Removes what stands at the names after the `n`-th that no download holds, up to the first
// free name: runs that were killed leave their `.part` files at the lowest names they found
// free, one after the other.
void clear_after(const PartFile::State& st, unsigned n) {
    for (++n;; ++n) {
        const std::string part = candidate(st.target_name, n);
        struct stat found {};
        if (::fstatat(st.dir, part.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return;
        const int cleared = clear_name(st.dir, part.c_str());
        if (cleared != 0 && cleared != EBUSY) return;
    }
}

// Makes a `.part` file that no other download, in this process or another, is writing: each
// download creates its own (O_EXCL) and holds a lock on it until it is renamed or removed, so
// a name in use is passed over, and what a run that ended left at a name is removed and the
// name taken again.
int open_part(PartFile::State& st, bool readable) {
    const int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL;
    bool made_parent = st.dir != AT_FDCWD;
    bool found_any = false;
    unsigned n = 0;
    // Each name is tried a bounded number of times: a name that another download takes again
    // each time it is freed is passed over.
    for (int tries = 0;; ++tries) {
        if (tries == 64) {
            ++n;
            tries = 0;
        }
        std::string part = candidate(st.target_name, n);
        auto created = platform::open_no_follow(st.dir, part.c_str(), flags, 0644);
        if (!created) {
            if (created.error() == ENOENT && !made_parent) {
                made_parent = true;
                const std::filesystem::path parent = st.target.parent_path();
                if (parent.empty()) return ENOENT;
                std::error_code ec;
                std::filesystem::create_directories(parent, ec);
                if (ec) return ec.value();
                continue;
            }
            if (created.error() != EEXIST) return created.error();
            found_any = true;
            const int cleared = clear_name(st.dir, part.c_str());
            if (cleared == EBUSY) {
                ++n;
                tries = 0;
            } else if (cleared != 0) {
                return cleared;
            }
            continue;
        }
        platform::UniqueFd lock_fd;
        if (st.executable) {
            auto reader = platform::open_no_follow(st.dir, part.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
            // Removed or replaced by another download before it was opened again: tried again.
            if (!reader && reader.error() != ENOENT && reader.error() != ELOOP) return reader.error();
            struct stat made {}, reopened {};
            if (!reader || ::fstat(created->get(), &made) != 0 || ::fstat(reader->get(), &reopened) != 0 ||
                !same_file(made, reopened))
                continue;
            lock_fd = std::move(*reader);
        }
        const int holder = lock_fd ? lock_fd.get() : created->get();
        // Another download found it before the lock was taken and removes it.
        if (::flock(holder, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return errno;
            ++n;
            tries = 0;
            continue;
        }
        // Removed by another download before the lock was taken: the name is tried again.
        struct stat held {};
        if (::fstat(holder, &held) != 0) return errno;
        if (held.st_nlink == 0) continue;
        st.part_name = std::move(part);
        st.fd = created->release();
        st.lock_fd = lock_fd.release();
        if (found_any) clear_after(st, n);
        return 0;
    }
}

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& target) {
    std::filesystem::path p = target;
    p += ".part";
    return p;
}

PartFile::PartFile(PartFile&&) noexcept = default;
PartFile& PartFile::operator=(PartFile&&) noexcept = default;
PartFile::~PartFile() {
    // A destroyed download no longer waits for its writes.
    if (st_) st_->waiter = nullptr;
}

runtime::Task<expected<PartFile, AnyError>> PartFile::create(std::filesystem::path target, Options options) {
    auto st = std::make_shared<State>();
    st->target = std::move(target);
    st->executable = options.executable;
    st->sha = EVP_MD_CTX_new();
    if (st->sha == nullptr || !reset_digest(st->sha)) co_return unexpected(AnyError::other("cannot start a SHA-1"));
    auto job = [st, options]() -> int {
        st->target_name = st->target.native();
        if (options.dirs != nullptr && st->target.has_filename()) {
            auto dir = options.dirs->holding(st->target);
            if (!dir) return dir.error();
            st->dir = *dir;
            st->target_name = st->target.filename().native();
        }
        return open_part(*st, options.readable);
    };
    const int err = co_await runtime::run_blocking(std::move(job));
    if (err != 0) co_return unexpected(AnyError::from_errno(err));
    co_return PartFile(std::move(st));
}

runtime::Task<std::optional<AnyError>> PartFile::write(std::string_view data) {
    if (st_->busy) co_await Idle{*st_};
    if (st_->write_errno != 0) co_return write_error(st_->write_errno);
    st_->buf.assign(data);
    st_->busy = true;
    runtime::Loop& loop = runtime::Loop::require();
    std::shared_ptr<State> st = st_;
    loop.post_blocking([st] { write_job(*st); },
                       [st, &loop] {
                           st->busy = false;
                           if (st->waiter) loop.schedule(std::exchange(st->waiter, nullptr));
                       });
    co_return std::nullopt;
}

runtime::Task<std::optional<AnyError>> PartFile::flush() {
    if (st_->busy) co_await Idle{*st_};
    if (st_->write_errno != 0) co_return write_error(st_->write_errno);
    co_return std::nullopt;
}

runtime::Task<std::optional<AnyError>> PartFile::restart() {
    if (auto err = co_await flush()) co_return err;
    std::shared_ptr<State> st = st_;
    auto job = [st]() -> int {
        if (::lseek(st->fd, 0, SEEK_SET) < 0) return errno;
        if (::ftruncate(st->fd, 0) != 0) return errno;
        return 0;
    };
    const int err = co_await runtime::run_blocking(std::move(job));
    if (err != 0) co_return AnyError::from_errno(err);
    if (!reset_digest(st_->sha)) co_return AnyError::other("cannot start a SHA-1");
    co_return std::nullopt;
}

Sha1 PartFile::digest() {
    Sha1 out{};
    unsigned len = 0;
    EVP_DigestFinal_ex(st_->sha, out.data(), &len);
    return out;
}

namespace {

struct SideOutcome {
    std::optional<AnyError> error;  // the side file could not be put in place
    bool removed = false;
};

// Replaces the side file whole, so a crash, a full disk or an interrupt leaves either the old
// one or the new one. A write that fails removes the side file, which no longer describes
// the new download.
SideOutcome replace_side_file(const std::filesystem::path& side, const std::string& text) {
    SideOutcome out;
    auto temp = platform::ReplacementFile::create(side, 0644);
    if (!temp) {
        out.error = std::move(temp.error());
        return out;
    }
    // fsync also reports the write errors a file system delays until the data goes out.
    if (!temp->write(text.data(), text.size()) || ::fsync(temp->fd()) != 0) {
        // The temporary goes with `temp`.
        ::unlink(side.c_str());
        out.removed = true;
        return out;
    }
    if (auto placed = temp->commit(); !placed) out.error = std::move(placed.error());
    return out;
}

}  // namespace

runtime::Task<PartFile::Commit> PartFile::commit(std::optional<std::string> side_text, std::filesystem::path side,
                                                 bool keep_open) {
    struct Outcome {
        int rename = 0;
        SideOutcome side;
    };
    std::shared_ptr<State> st = st_;
    auto job = [st, text = std::move(side_text), side = std::move(side), keep_open]() -> Outcome {
        Outcome o;
        // An executable takes its name with its mode set and closed: a program started from
        // that name never finds it unrunnable or still open for writing ("text file busy").
        // Its lock, on a descriptor that only reads, is let go once the name is taken.
        if (st->executable) {
            if (::fchmod(st->fd, 0755) != 0) {
                o.rename = errno;
                return o;
            }
            if (!keep_open) ::close(std::exchange(st->fd, -1));
        }
        if (::renameat(st->dir, st->part_name.c_str(), st->dir, st->target_name.c_str()) != 0) {
            o.rename = errno;
            return o;
        }
        if (!keep_open && st->fd >= 0) ::close(std::exchange(st->fd, -1));
        if (st->lock_fd >= 0) ::close(std::exchange(st->lock_fd, -1));
        if (text) o.side = replace_side_file(side, *text);
        return o;
    };
    Outcome o = co_await runtime::run_blocking(std::move(job));
    Commit out;
    if (o.rename != 0) out.rename_error = AnyError::from_errno(o.rename);
    out.side_error = std::move(o.side.error);
    out.side_removed = o.side.removed;
    co_return out;
}

runtime::Task<expected<FileHandle, AnyError>> PartFile::into_handle() {
    if (::lseek(st_->fd, 0, SEEK_SET) < 0) {
        const int err = errno;
        ::close(std::exchange(st_->fd, -1));
        co_return unexpected(AnyError::from_errno(err));
    }
    co_return FileHandle(std::exchange(st_->fd, -1));
}

runtime::Task<void> PartFile::discard() {
    if (st_->busy) co_await Idle{*st_};
    std::shared_ptr<State> st = st_;
    auto job = [st]() -> int {
        if (st->fd >= 0) ::close(std::exchange(st->fd, -1));
        ::unlinkat(st->dir, st->part_name.c_str(), 0);
        if (st->lock_fd >= 0) ::close(std::exchange(st->lock_fd, -1));
        return 0;
    };
    (void)co_await runtime::run_blocking(std::move(job));
}

}  // namespace qls::download

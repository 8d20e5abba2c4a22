/*
 * Replaces a file by filling a temporary one in the target's directory and renaming it over the
 * target, so readers see either the old content or the new. A ReplacementFile comes from one of
 * the create functions, takes its bytes through write or its raw descriptor, and takes its final
 * name in commit. Until commit succeeds the object owns the temporary name, and destroying it or
 * assigning over it removes that file. When the directory refuses new files, create_or_in_place
 * can write into the target itself, without a temporary or a rename. The copy functions at the end
 * run this whole sequence for an existing source file.
 */
#include "platform/replacement_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/false_positive.hpp"
#include "platform/open_regular.hpp"

namespace qls::platform {
namespace {

// Eight random hex digits; a counter when the kernel gives no random bytes (O_EXCL keeps
// a clash harmless either way).
std::string random_suffix() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v))
        v = static_cast<std::uint32_t>(::getpid()) * 2654435761u + counter.fetch_add(1);
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(8, '0');
    // Filled from the last digit backwards, lowest four bits first, so leading zeros stay: 0x1a2b
    // becomes "00001a2b".
    for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

expected<void, AnyError> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(AnyError::from_errno(errno));
        }
        // Without this, a write that takes nothing would repeat for ever, since size would not
        // shrink.
        if (n == 0) return unexpected(AnyError::io(IoKind::write_zero, "failed to write whole buffer"));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Copies the rest of `in` to `out`, in the kernel where the file systems allow it.
expected<void, AnyError> copy_content(int in, int out) {
    bool kernel = true;
    while (kernel) {
        // Null offsets make the kernel use and advance both descriptors' own positions, which lets
        // the loop below carry on from there. One call moves at most 1 GiB, so larger files take
        // several rounds.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors say that this pair of files cannot be copied this way; others, such as a
        // full disk, would hit the plain loop too and end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
            errno != EPERM)
            return unexpected(AnyError::from_errno(errno));
        kernel = false;
    }
    // copy_file_range fails before moving any byte, so the plain loop starts where it stopped.
    static constexpr std::size_t chunk = 64 * 1024;
    std::string buf(chunk, '\0');
    while (true) {
        const ssize_t n = ::read(in, buf.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(AnyError::from_errno(errno));
        }
        if (n == 0) return {};
        auto w = write_all(out, buf.data(), static_cast<std::size_t>(n));
        if (!w) return w;
    }
}

}  // namespace

expected<ReplacementFile, AnyError> ReplacementFile::create(const std::filesystem::path& target,
                                                            mode_t mode) {
    return create_at(UniqueFd(), target, mode);
}

expected<ReplacementFile, AnyError> ReplacementFile::create_in(int dir, const std::filesystem::path& name,
                                                               mode_t mode) {
    // The duplicate belongs to the new object, so the caller may close its own descriptor at once.
    // AT_FDCWD is no open descriptor and fails here with EBADF.
    UniqueFd own(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!own) return unexpected(AnyError::from_errno(errno));
    return create_at(std::move(own), name, mode);
}

expected<ReplacementFile, AnyError> ReplacementFile::create_at(UniqueFd dir, const std::filesystem::path& target,
                                                               mode_t mode) {
    const int at = dir ? dir.get() : AT_FDCWD;
    const std::filesystem::path parent = target.parent_path();
    // Cut long names so the temporary's name stays within the 255 bytes a name may have.
    // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
    QLS_IGNORE_GCC_WARNING("-Wrestrict")
    const std::string base = "." + target.filename().native().substr(0, 200) + ".tmp-";
    QLS_IGNORE_GCC_WARNING_END
    for (int attempt = 0;; ++attempt) {
        // "a/b.txt" gives a name like "a/.b.txt.tmp-00001a2b". It must share the target's
        // directory because a rename cannot cross file systems.
        std::filesystem::path temp = parent / (base + random_suffix());
        const int fd = ::openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ReplacementFile file;
            file.dir_ = std::move(dir);
            file.fd_ = UniqueFd(fd);
            file.target_ = target;
            file.temporary_ = std::move(temp);
            return file;
        }
        // Only a name clash is tried again, with a fresh suffix; the seventeenth clash in a row is
        // returned as EEXIST.
        if (errno != EEXIST || attempt == 16) return unexpected(AnyError::from_errno(errno));
    }
}

expected<ReplacementFile, AnyError> ReplacementFile::create_or_in_place(const std::filesystem::path& target,
                                                                        mode_t mode) {
    auto beside = create(target, mode);
    if (beside) return beside;
    // Other failures, such as a full disk, return here with the target's old content intact, since
    // the open below truncates it.
    if (beside.error().io_kind() != IoKind::permission_denied) return beside;
    // The target is the file itself, never a link to follow.
    auto fd = open_regular(AT_FDCWD, target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
    // The caller gets the directory's refusal, not the error of this second attempt.
    if (!fd) return beside;
    ReplacementFile file;
    file.fd_ = std::move(*fd);
    file.target_ = target;
    file.in_place_ = true;
    return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& o) noexcept
    : dir_(std::move(o.dir_)), fd_(std::move(o.fd_)), target_(std::move(o.target_)),
      temporary_(std::move(o.temporary_)), in_place_(o.in_place_) {
    // A moved-from path may still hold its text, and the source's destructor would then unlink the
    // file that now belongs to this object.
    o.temporary_.clear();
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& o) noexcept {
    if (this != &o) {
        // Must come before dir_ is replaced: the old temporary's name is resolved against the old
        // directory.
        discard();
        dir_ = std::move(o.dir_);
        fd_ = std::move(o.fd_);
        target_ = std::move(o.target_);
        temporary_ = std::move(o.temporary_);
        in_place_ = o.in_place_;
        o.temporary_.clear();
    }
    return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

int ReplacementFile::at() const { return dir_ ? dir_.get() : AT_FDCWD; }

void ReplacementFile::discard() noexcept {
    fd_.reset();
    if (!temporary_.empty()) {
        ::unlinkat(at(), temporary_.c_str(), 0);
        temporary_.clear();
    }
}

expected<void, AnyError> ReplacementFile::write(const char* data, std::size_t size) {
    return write_all(fd_.get(), data, size);
}

expected<void, AnyError> ReplacementFile::commit() {
    // close() reports delayed write errors (a full disk on some file systems): the file is
    // kept only when every byte is known to be written.
    const int fd = fd_.release();
    // The descriptor was released first, so discard cannot close its number a second time. On
    // Linux it is gone even after EINTR, hence no retry.
    if (::close(fd) != 0 && errno != EINTR) {
        // Saved because the unlink in discard may overwrite errno.
        const int err = errno;
        discard();
        return unexpected(AnyError::from_errno(err));
    }
    if (in_place_) return {};
    if (::renameat(at(), temporary_.c_str(), at(), target_.c_str()) != 0) {
        const int err = errno;
        discard();
        return unexpected(AnyError::from_errno(err));
    }
    // The name no longer belongs to this object, so the destructor must not unlink it.
    temporary_.clear();
    return {};
}

expected<void, AnyError> copy_replacing(const std::filesystem::path& source,
                                        const std::filesystem::path& target) {
    return copy_replacing_in(source, AT_FDCWD, target);
}

expected<void, AnyError> copy_replacing_in(const std::filesystem::path& source, int dir,
                                           const std::filesystem::path& name) {
    struct stat st {};
    auto opened = open_regular(AT_FDCWD, source.c_str(), O_RDONLY, 0, &st);
    if (!opened) return unexpected(open_regular_error(opened.error()));
    const UniqueFd in = std::move(*opened);
    // Only the permission bits carry over: 04755 becomes 0755, less the umask. They come from the
    // opened source, not from a second lookup of its path.
    auto out = dir == AT_FDCWD ? ReplacementFile::create(name, st.st_mode & 0777)
                               : ReplacementFile::create_in(dir, name, st.st_mode & 0777);
    if (!out) return unexpected(std::move(out.error()));
    auto copied = copy_content(in.get(), out->fd());
    // Leaving early destroys the ReplacementFile, which removes the partial copy and leaves the
    // target as it was.
    if (!copied) return copied;
    return out->commit();
}

}  // namespace qls::platform

/*
 * Decides whether a file on disk can stand in for a download, by holding it against the size and
 * SHA-1 recorded in its side file. The side file is read first, then the data file is opened,
 * measured and hashed through one descriptor, which is handed back on a match. An empty result
 * means no usable copy, while an error means the check itself could not be carried out. The
 * coroutine runs the same blocking check through the runtime.
 */
#include "download/cache_check.hpp"

#include "platform/open_regular.hpp"
#include "runtime/blocking.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace qls::download {
namespace {

// A side file is one small object; anything larger is not one of ours.
constexpr std::size_t kMaxSideFile = 1 << 20;

using Result = expected<std::optional<CachedFile>, AnyError>;

Result io_error(int err) { return unexpected(platform::open_regular_error(err)); }

// The side file's meta; nothing when it cannot be read or parsed.
std::optional<CacheMeta> read_side(int fd) {
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Tested after each append, so at most 8192 bytes beyond the limit are ever held; exactly
        // 1048576 bytes still pass.
        if (text.size() > kMaxSideFile) return std::nullopt;
    }
    return read_cache_meta(text);
}

}  // namespace

// Appends to the whole name instead of replacing the extension: "a.jar" gives "a.jar.cache", so
// "a.jar" and "a.zip" keep separate side files.
std::filesystem::path side_file_path(const std::filesystem::path& file) {
    std::filesystem::path p = file;
    p += ".cache";
    return p;
}

Result check_cache_blocking(const std::filesystem::path& file, const std::filesystem::path& side) {
    std::optional<CacheMeta> meta;
    {
        // A side file that is no regular file cannot be read, like a damaged one: no cached copy.
        auto sfd = platform::open_regular(AT_FDCWD, side.c_str(), O_RDONLY);
        if (!sfd && (sfd.error() == ENOENT || sfd.error() == platform::not_regular_file)) return std::nullopt;
        if (!sfd) return io_error(sfd.error());
        meta = read_side(sfd->get());
    }
    if (!meta) return std::nullopt;
    struct stat st {};
    auto opened = platform::open_regular(AT_FDCWD, file.c_str(), O_RDONLY, 0, &st);
    // Unlike the side file, a data file that is not regular is an error here, not a miss.
    if (!opened) return opened.error() == ENOENT ? Result(std::nullopt) : io_error(opened.error());
    const int raw = opened->get();
    FileHandle data(opened->release());
    // A differing size settles the matter before any hashing.
    if (static_cast<std::uint64_t>(st.st_size) != meta->size) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr) != 1) {
        return unexpected(AnyError::other("cannot start a SHA-1"));
    }
    auto buf = std::make_unique<char[]>(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(raw, buf.get(), 64 * 1024);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return io_error(errno);
        if (n == 0) break;
        EVP_DigestUpdate(sha.get(), buf.get(), static_cast<std::size_t>(n));
    }
    Sha1 digest{};
    unsigned len = 0;
    EVP_DigestFinal_ex(sha.get(), digest.data(), &len);
    if (digest != meta->sha1) return std::nullopt;
    // Hashing left the offset at the end; the caller must get a handle that reads from the first
    // byte.
    if (::lseek(raw, 0, SEEK_SET) < 0) return io_error(errno);
    return std::optional<CachedFile>(CachedFile{std::move(*meta), std::move(data)});
}

runtime::Task<Result> check_cache(std::filesystem::path file, std::filesystem::path side) {
    auto job = [file = std::move(file), side = std::move(side)] { return check_cache_blocking(file, side); };
    co_return co_await runtime::run_blocking(std::move(job));
}

}  // namespace qls::download

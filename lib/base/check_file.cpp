/*
 * Decides whether a file matches an expected size and SHA-1, from its metadata alone when no
 * digest is given, else by opening and hashing it. Both public functions wrap their arguments in a
 * Where and hand it to check_where, which picks the way. A mismatch is a plain false rather than
 * an error, and failures other than a missing file go through check_error, which names the path.
 */
#include "base/check_file.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_regular.hpp"
#include "platform/unique_fd.hpp"

namespace qls::base {
namespace {

constexpr std::size_t kReadSize = 256 * 1024;

// Where the file is: a name relative to a directory descriptor (or AT_FDCWD), and the
// directory's path, joined only for an error.
struct Where {
    // Nothing here is owned: the caller keeps the descriptor open and the strings alive for the
    // whole check.
    int dir;
    const char* name;
    const std::filesystem::path* dir_path;  // none: `name` is the whole path
};

Error check_error(int err, const Where& at) {
    const std::filesystem::path file = at.dir_path ? *at.dir_path / at.name : std::filesystem::path(at.name);
    return Error{Internal{platform::open_regular_error(err), "check file: " + display_path(file)}};
}

expected<bool, Error> check_metadata(const Where& file, std::optional<std::uint32_t> size, bool missing_ok) {
    struct stat st {};
    // Flags of 0 follow links, so a link whose target is gone gives ENOENT and counts as missing.
    if (::fstatat(file.dir, file.name, &st, 0) != 0) {
        if (errno == ENOENT) return missing_ok;
        return unexpected(check_error(errno, file));
    }
    // Compared in 64 bits, so a file of 4 GiB plus 5 bytes does not pass for one of 5. Without a
    // size, existence is enough.
    if (size) return static_cast<std::uint64_t>(st.st_size) == *size;
    return true;
}

// Feeds the rest of the file to `ctx`; an errno value on failure, else 0.
int hash_rest(int fd, EVP_MD_CTX* ctx) {
    // On the heap because of its size, and left uninitialized because only the bytes just read are
    // hashed.
    const auto buf = std::make_unique_for_overwrite<unsigned char[]>(kReadSize);
    for (;;) {
        // A read may return less than asked; only 0 means the end of the file. An interrupted read
        // is repeated without losing data.
        const ssize_t n = ::read(fd, buf.get(), kReadSize);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // OpenSSL does not report through errno, so its failures are given as ENOMEM here and in
        // check_content.
        if (EVP_DigestUpdate(ctx, buf.get(), static_cast<std::size_t>(n)) != 1) return ENOMEM;
    }
}

expected<bool, Error> check_content(const Where& file, std::optional<std::uint32_t> size, const Sha1& sha1,
                                    bool missing_ok) {
    struct stat st {};
    auto opened = platform::open_regular(file.dir, file.name, O_RDONLY, 0, &st);
    if (!opened) {
        if (opened.error() == ENOENT) return missing_ok;
        return unexpected(check_error(opened.error(), file));
    }
    const platform::UniqueFd fd = std::move(*opened);
    // A size mismatch needs no hashing.
    if (size && static_cast<std::uint64_t>(st.st_size) != *size) return false;
    // Freed on every return below, including the early error ones.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return unexpected(check_error(ENOMEM, file));
    if (const int err = hash_rest(fd.get(), ctx.get()); err != 0) return unexpected(check_error(err, file));
    Sha1 digest{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != digest.size())
        return unexpected(check_error(ENOMEM, file));
    return digest == sha1;
}

expected<bool, Error> check_where(const Where& file, std::optional<std::uint32_t> size,
                                  const std::optional<Sha1>& sha1, bool missing_ok) {
    if (!sha1) return check_metadata(file, size, missing_ok);
    return check_content(file, size, *sha1, missing_ok);
}

}  // namespace

expected<bool, Error> check_file(const std::filesystem::path& file, std::optional<std::uint32_t> size,
                                 const std::optional<Sha1>& sha1, bool missing_ok) {
    // AT_FDCWD resolves a relative path against the working directory, and the null directory path
    // tells check_error that the name is already whole.
    return check_where(Where{AT_FDCWD, file.c_str(), nullptr}, size, sha1, missing_ok);
}

expected<bool, Error> check_file_at(int dir, const std::filesystem::path& dir_path, const char* name,
                                    std::optional<std::uint32_t> size, const std::optional<Sha1>& sha1,
                                    bool missing_ok) {
    return check_where(Where{dir, name, &dir_path}, size, sha1, missing_ok);
}

}  // namespace qls::base

#include "base/version_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "json/json.hpp"

namespace qls::base {
namespace {

std::atomic<unsigned> temp_counter{0};

// Creates a new file beside `file` that nobody else has open: O_EXCL under a name that this
// process makes unique, retried when a stale one of the same name is in the way.
int create_temp(const std::filesystem::path& file, std::filesystem::path& temp) {
    const std::string base = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        temp = file.parent_path() / (base + std::to_string(temp_counter.fetch_add(1)));
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

// Removes the temporary file unless it has been put in place.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!placed_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    // Closes the file; errno on failure.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    bool place_as(const std::filesystem::path& file) {
        placed_ = ::rename(path_.c_str(), file.c_str()) == 0;
        return placed_;
    }

private:
    int fd_;
    std::filesystem::path path_;
    bool placed_ = false;
};

}  // namespace

expected<void, Error> write_version_metadata(const std::filesystem::path& file, const VersionMetadata& doc) {
    const std::filesystem::path parent = file.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return qls::unexpected(Error::io_file(AnyError::from_errno(ec.value()), parent));
    }

    std::filesystem::path temp_path;
    int fd = create_temp(file, temp_path);
    if (fd < 0) return qls::unexpected(Error::io_file(AnyError::from_errno(errno), file));
    TempFile temp(fd, std::move(temp_path));

    json::FdSink sink(temp.fd());
    json::Writer writer(sink);
    if (!json::Codec<VersionMetadata>::write(writer, doc))
        return qls::unexpected(Error::json_file(writer.take_error(), file));
    if (auto flushed = writer.finish(); !flushed) return qls::unexpected(Error::io_file(std::move(flushed.error()), file));
    // On disk before it replaces the old file, so a crash leaves one of the two whole.
    if (::fsync(temp.fd()) != 0 || !temp.close() || !temp.place_as(file))
        return qls::unexpected(Error::io_file(AnyError::from_errno(errno), file));
    return {};
}

}  // namespace qls::base

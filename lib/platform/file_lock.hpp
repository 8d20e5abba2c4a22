#pragma once
// A lock on a file shared by several processes (flock). The kernel drops the lock
// with its holder, so a run that crashed or was killed never leaves it held; a holder lets it
// go by dropping the object.
#include <cstdint>
#include <filesystem>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

// Shared holders exclude an exclusive one, not each other.
enum class LockKind : unsigned char { shared, exclusive };

class FileLock {
public:
    // Opens `file`, creating it when absent (its folder must exist). What stands at that name
    // and is no lock file (a link, a second name of another file, a FIFO, a device, an empty
    // folder) is never written or waited on: it is removed and a lock file made in its place.
    // The lock is not taken yet.
    static expected<FileLock, AnyError> open(const std::filesystem::path& file);
    // Opens `file` for reading only, when it exists; nothing is created (a read-only tree
    // can be locked too). Anything but a lock file at that name is refused.
    static expected<FileLock, AnyError> open_existing(const std::filesystem::path& file);

    // Takes the lock without waiting; false while a holder that excludes it has it.
    expected<bool, AnyError> try_lock(LockKind kind = LockKind::exclusive);
    // Takes the lock, waiting as long as a holder that excludes it has it.
    expected<void, AnyError> lock(LockKind kind = LockKind::exclusive);

    // The file's size, which holders may use to tell each other what they did meanwhile.
    expected<std::uint64_t, AnyError> size() const;
    // Appends one byte to the file.
    expected<void, AnyError> append_mark();

private:
    FileLock(UniqueFd fd, std::filesystem::path file, bool writable)
        : fd_(std::move(fd)), file_(std::move(file)), writable_(writable) {}
    expected<bool, AnyError> take(LockKind kind, bool wait);
    // Whether the locked file is still the one at the name.
    expected<bool, AnyError> still_named();

    UniqueFd fd_;
    std::filesystem::path file_;
    bool writable_ = false;
};

}  // namespace qls::platform

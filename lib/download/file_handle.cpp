/*
 * Resets the descriptor before closing it, so a repeated close does nothing.
 */
#include "download/file_handle.hpp"

#include <unistd.h>

namespace qls::download {

void FileHandle::close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace qls::download

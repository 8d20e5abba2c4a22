#pragma once
// Opening a file that is read or written as a regular file. A FIFO or a device at its name
// would make the open, or the first read, wait for ever: the open never waits (O_NONBLOCK,
// taken off again once the file is known to be regular) and anything but a regular file is
// refused before a byte is read or written.
#include <sys/stat.h>
#include <sys/types.h>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

// The failure of a name that holds something other than a regular file (not an errno value).
inline constexpr int not_regular_file = -2;

// openat(2) of `name` in `dir` (a descriptor, or AT_FDCWD with a whole path) with `flags`
// and `mode` (used with O_CREAT); O_CLOEXEC is added. `status`, when given, receives the
// file's. Failures are errno values or `not_regular_file`.
expected<UniqueFd, int> open_regular(int dir, const char* name, int flags, mode_t mode = 0,
                                     struct stat* status = nullptr);

// The error of an open_regular failure: "not a regular file", or the errno value's own.
AnyError open_regular_error(int err);

}  // namespace qls::platform

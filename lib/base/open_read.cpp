#include "base/open_read.hpp"

#include <fcntl.h>

#include "platform/open_regular.hpp"

namespace qls::base {

expected<platform::UniqueFd, int> open_read(const std::filesystem::path& file) {
    return platform::open_regular(AT_FDCWD, file.c_str(), O_RDONLY);
}

}  // namespace qls::base

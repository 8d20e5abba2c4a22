#pragma once
#include <filesystem>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// Gives `file` mode 0755 unless it has it: files a vendor runtime marks executable (its java
// among them) cannot be started otherwise.
expected<void, AnyError> make_executable(const std::filesystem::path& file);
// The same for the file an O_PATH descriptor holds, whatever has been renamed or linked at
// its path since it was opened.
expected<void, AnyError> make_executable_held(int fd);

}  // namespace qls::platform

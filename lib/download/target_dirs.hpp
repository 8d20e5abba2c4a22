#pragma once
// The directories a batch downloads into, each opened once for the whole batch: its part
// files are then made, renamed and removed by a single name beneath that descriptor.
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qls::download {

class TargetDirs {
public:
    // The directory that holds `file` (made with its missing parents), an O_PATH descriptor
    // owned here; failures are errno values. Safe to call from several threads.
    expected<int, int> holding(const std::filesystem::path& file);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, platform::UniqueFd> dirs_;
};

}  // namespace qls::download

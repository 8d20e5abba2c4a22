#pragma once
// The directories a batch downloads into, each opened once for the whole batch: its part
// files are then made, renamed and removed by a single name beneath that descriptor.
//
// A directory inside one of the batch's confining folders is resolved beneath that folder
// as the tree stands when the first file is about to go into it (platform/beneath.hpp), and
// held from then on: a link swapped in after the files were checked cannot move a write
// out. Any other directory is opened by its path.
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qls::download {

class TargetDirs {
public:
    explicit TargetDirs(std::vector<std::filesystem::path> confining = {});

    // The directory that holds `file` (made with its missing parents), an O_PATH descriptor
    // owned here; failures are errno values, platform::escapes_base for a directory that
    // lies outside its confining folder on disk. Safe to call from several threads.
    expected<int, int> holding(const std::filesystem::path& file);

private:
    struct Confining {
        std::string text;  // the folder's path, without a trailing '/'
        platform::UniqueFd fd;  // opened at first need
    };
    expected<platform::UniqueFd, int> open_dir(const std::string& dir);

    std::mutex mutex_;
    std::vector<Confining> confining_;
    std::unordered_map<std::string, platform::UniqueFd> dirs_;
};

}  // namespace qls::download

#include "download/target_dirs.hpp"

#include "platform/beneath.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <system_error>

namespace qls::download {
namespace {

// What follows `folder` in `dir` when `dir` is that folder or lies beneath it by its text.
bool split_beneath(std::string_view dir, std::string_view folder, std::string_view& rest) {
    if (!dir.starts_with(folder)) return false;
    rest = dir.substr(folder.size());
    if (rest.empty()) return true;
    if (rest.front() != '/' && !folder.ends_with('/')) return false;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return true;
}

}  // namespace

TargetDirs::TargetDirs(std::vector<std::filesystem::path> confining) {
    for (std::filesystem::path& folder : confining) {
        std::string text = std::move(folder).native();
        while (text.size() > 1 && text.ends_with('/')) text.pop_back();
        confining_.push_back(Confining{std::move(text), {}});
    }
}

expected<platform::UniqueFd, int> TargetDirs::open_dir(const std::string& dir) {
    // The innermost confining folder that holds it.
    Confining* base = nullptr;
    std::string_view relative;
    for (Confining& folder : confining_) {
        std::string_view rest;
        if (split_beneath(dir, folder.text, rest) && (base == nullptr || folder.text.size() > base->text.size())) {
            base = &folder;
            relative = rest;
        }
    }
    if (base != nullptr) {
        if (!base->fd) {
            auto opened = platform::open_base_dir(base->text, true);
            if (!opened) return unexpected(opened.error());
            base->fd = std::move(*opened);
        }
        return platform::make_dirs_beneath(base->fd.get(), std::filesystem::path(relative));
    }
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    platform::UniqueFd opened(::open(dir.c_str(), flags));
    if (!opened && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return unexpected(ec.value());
        opened.reset(::open(dir.c_str(), flags));
    }
    if (!opened) return unexpected(errno);
    return opened;
}

expected<int, int> TargetDirs::holding(const std::filesystem::path& file) {
    std::filesystem::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    std::lock_guard lock(mutex_);
    auto found = dirs_.find(parent.native());
    if (found != dirs_.end()) return found->second.get();
    auto dir = open_dir(parent.native());
    if (!dir) return unexpected(dir.error());
    const int fd = dir->get();
    dirs_.emplace(std::move(parent).native(), std::move(*dir));
    return fd;
}

}  // namespace qls::download

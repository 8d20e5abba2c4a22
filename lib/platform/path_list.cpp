/*
 * Splits PATH values, searches them for a program and joins paths into one list. The search goes
 * through path_entries, so it skips the same entries as other users of that function.
 */
#include "platform/path_list.hpp"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os_facts.hpp"

namespace qls::platform {

std::vector<std::filesystem::path> path_entries(std::string_view path_value) {
    std::vector<std::filesystem::path> dirs;
    while (true) {
        std::size_t end = path_value.find(':');
        // At the last entry `end` is npos and substr takes the rest. "/usr/bin::bin:/bin" gives
        // /usr/bin and /bin.
        std::string_view entry = path_value.substr(0, end);
        if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
        if (end == std::string_view::npos) break;
        path_value.remove_prefix(end + 1);
    }
    return dirs;
}

std::filesystem::path find_in_path(std::string_view name) {
    const char* value = std::getenv("PATH");
    if (value == nullptr) return {};
    for (const auto& dir : path_entries(value)) {
        std::filesystem::path file = dir / name;
        struct stat st {};
        // The regular-file test is needed because directories usually pass X_OK as well.
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(file.c_str(), X_OK) == 0)
            return file;
    }
    return {};
}

expected<std::string, AnyError> join_path_list(std::span<const std::filesystem::path> paths) {
    std::string out;
    bool first = true;
    for (const auto& p : paths) {
        const std::string& text = p.native();
        if (text.find(class_path_separator) != std::string::npos)
            return unexpected(AnyError::io(
                IoKind::invalid_input, "path contains the path-list separator ':': " + text));
        // A flag, not out.empty(), decides: an empty first path followed by "a" must give ":a", or
        // the entry would vanish.
        if (!first) out += class_path_separator;
        first = false;
        out += text;
    }
    return out;
}

}  // namespace qls::platform

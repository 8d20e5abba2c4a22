/*
 * Splits a path at slashes into views without copying or touching the file system.
 */
#include "platform/path_names.hpp"

namespace qls::platform {

std::vector<std::string_view> path_names(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t i = 0;
    // `i` may equal the size once, after a trailing slash; that empty name is dropped. "a//./b/"
    // gives "a" and "b".
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(i, end - i);
        if (!name.empty() && name != ".") names.push_back(name);
        i = end + 1;
    }
    return names;
}

}  // namespace qls::platform

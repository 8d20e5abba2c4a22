#pragma once
// The names of a "/"-separated relative path as the file system walks it: empty names (from
// doubled or trailing slashes) and "." are dropped, ".." is kept (it can cross a link).
#include <string_view>
#include <vector>

namespace qls::platform {

// Views into `path`, which must outlive them.
std::vector<std::string_view> path_names(std::string_view path);

}  // namespace qls::platform

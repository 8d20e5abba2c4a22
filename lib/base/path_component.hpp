#pragma once
// Links from downloaded documents that must not lead out of the tree they are made in.
// (Names that become one file or directory name are checked by check_path_component.)
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "base/safe_path.hpp"
#include "core/expected.hpp"

namespace qls::base {

// A symbolic link to be made in a tree: `key` is a safe path relative to the tree's root,
// `target` is relative to the key's directory.
struct TreeLink {
    std::string_view key;
    std::string_view target;
};

// Whether every link, followed the way the system will follow it once the links exist
// (through the other links of the list too, so a link to ".." cannot lift a second one
// out), ends inside the tree (the root itself included). An absolute target, a NUL, a
// ".." above the root or a chain of more than 40 links fails. The first link that fails
// gives the unsafe-path error with its directory joined with its target as origin.
expected<void, Error> check_link_targets(std::span<const TreeLink> links);

}  // namespace qls::base

#pragma once
// Links from downloaded documents that must not lead out of the tree they are made in.
// (Names that become one file or directory name are checked by check_path_component.)
#include <functional>
#include <span>
#include <string>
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

// What the tree on disk holds at a key: nothing, a file or directory that is no link, or a
// link with its text.
struct DiskEntry {
    enum class Kind { nothing, other, link };
    Kind kind = Kind::nothing;
    std::string target;  // of a link
};
// The entry at a key; a failure is the error to report.
using DiskLinks = std::function<expected<DiskEntry, Error>(const std::string& key)>;

// Whether every link, followed the way the system will follow it once the links exist
// (through the other links of the list too, so a link to ".." cannot lift a second one
// out), ends inside the tree (the root itself included). With `disk`, what is on disk comes
// first, since the list's link at a path already taken is never made: a link left by an
// earlier list is followed, anything else there is a plain name; only names with nothing on
// disk are looked up in the list. An absolute target, a NUL, a ".." above the root or a
// chain of more than 40 links fails. The first link that fails gives the unsafe-path error
// with its directory joined with its target as origin.
expected<void, Error> check_link_targets(std::span<const TreeLink> links, const DiskLinks& disk = {});

}  // namespace qls::base

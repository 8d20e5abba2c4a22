/*
 * Creates a runtime's links as symbolic links, working from directory descriptors instead of full
 * paths. For each link it opens the root, then the link's directory beneath that root, and then
 * makes the bare name there. With root /r and file /r/bin/x, it opens /r, then "bin", and creates
 * "x". The first failure ends the run and leaves the links made so far.
 */
#include "base/jvm_links.hpp"

#include <fcntl.h>
#include <filesystem>
#include <utility>

#include "base/safe_path.hpp"
#include "base/step_errors.hpp"
#include "platform/beneath.hpp"
#include "platform/links.hpp"

namespace qls::base {

expected<void, Error> hard_link_files(const std::optional<std::vector<JvmLink>>& links) {
    if (!links) return {};
    std::filesystem::path root;  // the links of one runtime share its descriptor
    platform::UniqueFd base;
    int base_error = 0;
    for (const JvmLink& link : *links) {
        const std::filesystem::path link_root = link.root.empty() ? link.file.parent_path() : link.root;
        // `!base` makes the first link open its root even when that root equals the initial empty
        // path.
        if (root != link_root || !base) {
            root = link_root;
            auto opened = platform::open_base_dir(root, false);
            base = opened ? std::move(*opened) : platform::UniqueFd();
            base_error = opened ? 0 : opened.error();
        }
        const std::filesystem::path relative = link.file.lexically_relative(root);
        const auto failed = [&](int err) {
            // Tested before from_errno, since escapes_base marks a path leaving the root and has
            // its own error.
            if (err == platform::escapes_base) return unexpected(unsafe_path_error(relative));
            return unexpected(step_error::hard_link(AnyError::from_errno(err), std::filesystem::path(link.target),
                                                    link.file));
        };
        if (!base) return failed(base_error);
        // The link's directory as it is on disk: a link already there cannot move this one out.
        auto dir = platform::open_beneath(base.get(), relative.parent_path(), O_PATH | O_DIRECTORY);
        if (!dir) return failed(dir.error());
        auto made = platform::symbolic_link_at(link.target, dir->get(), relative.filename());
        if (!made)
            return unexpected(
                step_error::hard_link(std::move(made.error()), std::filesystem::path(link.target), link.file));
    }
    return {};
}

}  // namespace qls::base

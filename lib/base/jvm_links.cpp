#include "base/jvm_links.hpp"

#include <filesystem>
#include <utility>

#include "base/step_errors.hpp"
#include "platform/links.hpp"

namespace qls::base {

expected<void, Error> hard_link_files(const std::optional<std::vector<JvmLink>>& links) {
    if (!links) return {};
    for (const JvmLink& link : *links) {
        auto made = platform::symbolic_link(link.target, link.file);
        if (!made)
            return unexpected(
                step_error::hard_link(std::move(made.error()), std::filesystem::path(link.target), link.file));
    }
    return {};
}

}  // namespace qls::base

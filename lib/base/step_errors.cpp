/*
 * Builds the errors for a failed copy or hard link: the I/O error is moved in whole, and both
 * paths are joined into one origin text.
 */
#include "base/step_errors.hpp"

#include <string>
#include <utility>

namespace qls::base::step_error {

Error copy(AnyError io_error, const std::filesystem::path& source, const std::filesystem::path& destination) {
    return Error{Internal{std::move(io_error), "copy: " + display_path(source) + ", to: " + display_path(destination)}};
}

Error hard_link(AnyError io_error, const std::filesystem::path& existing, const std::filesystem::path& link) {
    return Error{Internal{std::move(io_error), "hard link: " + display_path(existing) + ", to: " + display_path(link)}};
}

}  // namespace qls::base::step_error

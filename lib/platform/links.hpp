#pragma once
// Hard links (legacy asset trees) and symbolic links (vendor Java runtimes).
#include <filesystem>
#include <string_view>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

enum class LinkResult : unsigned char {
    created,
    // Something already exists at the link's path; it was left untouched.
    already_exists,
};

// link(2): a hard link at `link` to the file `existing`.
expected<LinkResult, AnyError> hard_link(const std::filesystem::path& existing,
                                         const std::filesystem::path& link);

// symlink(2): a symbolic link at `link` whose target is the text `target`, written as
// given (a relative target is resolved against the link's directory).
expected<LinkResult, AnyError> symbolic_link(std::string_view target,
                                             const std::filesystem::path& link);

// The same at `name` in the directory `dir` (a descriptor resolved by the caller, so a
// link on the way cannot move the new one elsewhere).
expected<LinkResult, AnyError> hard_link_at(const std::filesystem::path& existing, int dir,
                                            const std::filesystem::path& name);
expected<LinkResult, AnyError> symbolic_link_at(std::string_view target, int dir,
                                                const std::filesystem::path& name);

}  // namespace qls::platform

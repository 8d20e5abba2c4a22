#pragma once
// Opening and making things beneath a base directory as the tree stands on disk. Paths
// named by downloaded documents pass a text check, but links already on disk (left by an
// earlier document) can still lead a later write elsewhere; every such write resolves its
// path here, from an open descriptor of its base, with the links on disk followed and a
// step above the base or to an absolute target refused. Links that stay inside work.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

// Failures are errno values; a path that would leave its base is `escapes_base`.
inline constexpr int escapes_base = EXDEV;  // what the kernel's own check reports

// The I/O error of a path that is not relative or leads out of its base (invalid input).
AnyError unsafe_path_io_error();

// The base itself is opened the ordinary way (where it lies is the user's choice), created
// with its parents when `create` is set. An O_PATH directory descriptor.
expected<UniqueFd, int> open_base_dir(const std::filesystem::path& dir, bool create);

// openat(2) of `relative` beneath `base` (a descriptor), with `flags` and `mode` (used with
// O_CREAT). openat2(RESOLVE_BENEATH) where the kernel has it, else open_beneath_walk.
expected<UniqueFd, int> open_beneath(int base, const std::filesystem::path& relative, int flags, mode_t mode = 0);

// The same resolution done one component at a time with O_NOFOLLOW, reading and following
// each link itself (at most 40), for kernels without openat2.
expected<UniqueFd, int> open_beneath_walk(int base, const std::filesystem::path& relative, int flags,
                                          mode_t mode = 0);

// openat(2) of `name` in the directory `dir` (a descriptor or AT_FDCWD), a link at its last
// component never followed: one call, for a file made in a directory already held.
expected<UniqueFd, int> open_no_follow(int dir, const char* name, int flags, mode_t mode = 0);

// The directory `relative` beneath `base`, made with its missing parents (mode 0777 less
// the umask); an O_PATH directory descriptor. An empty path is the base itself.
expected<UniqueFd, int> make_dirs_beneath(int base, const std::filesystem::path& relative);

// What is at `relative` beneath `base`, its last component not followed: the text of a
// symbolic link, nothing for another kind of file; ENOENT when nothing is there.
expected<std::optional<std::string>, int> read_link_beneath(int base, const std::filesystem::path& relative);

}  // namespace qls::platform

#pragma once
// The links of a vendor Java runtime, made once its files are downloaded.
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "base/jvm_policy.hpp"
#include "core/expected.hpp"

namespace qls::base {

// Creates each link in order (nothing without a list): at `file`, a symbolic link with the text `target` (relative
// to file's directory; these runtimes link directories too, which hard links cannot). A
// link path that already exists is accepted as made by an earlier install; any other
// failure is `Internal` with origin "hard link: " + target + ", to: " + file. The link's
// directory is resolved on disk beneath its `root`: leaving it is the unsafe-path error. The
// targets are expected checked to stay inside the runtime when the file list was read.
expected<void, Error> hard_link_files(const std::optional<std::vector<JvmLink>>& links);

}  // namespace qls::base

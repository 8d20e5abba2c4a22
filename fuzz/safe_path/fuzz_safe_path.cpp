// A path judged safe, joined to a directory with either separator, must stay below it.
#include "base/safe_path.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Aborts if a path accepted by is_safe_relative_path leaves the root once joined and normalized,
// or if check_relative_path_buf refuses it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!qls::base::is_safe_relative_path(text)) return 0;
    std::string unix_form = text;
    for (char& c : unix_form) {
        if (c == '\\') c = '/';
    }
    const std::filesystem::path root = "/root/dir";
    const std::filesystem::path joined = (root / unix_form).lexically_normal();
    const std::string s = joined.string();
    // The length test catches a path that collapses to the root itself: "a/.." would normalize to
    // "/root/dir/".
    if (s.rfind("/root/dir/", 0) != 0 || s.size() <= std::string("/root/dir/").size()) std::abort();
    if (!qls::base::check_relative_path_buf(text)) std::abort();
    return 0;
}

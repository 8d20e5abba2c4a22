/*
 * Picks the folder for cached downloads; both functions make the same choice in the same order, so
 * the path named in an error is the one tried.
 */
#include "platform/cache_folder.hpp"

#include "platform/known_folders.hpp"
#include "platform/private_dir.hpp"

namespace qls::platform {

namespace {

constexpr std::string_view name = "quillstone-cache";

}  // namespace

expected<std::filesystem::path, AnyError> url_cache_dir() {
    if (auto local = local_cache_dir()) return *local / name;
    return private_temp_dir(name);
}

std::filesystem::path url_cache_dir_path() {
    if (auto local = local_cache_dir()) return *local / name;
    return private_temp_path(name);
}

}  // namespace qls::platform

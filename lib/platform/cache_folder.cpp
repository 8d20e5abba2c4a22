#include "platform/cache_folder.hpp"

#include "platform/known_folders.hpp"
#include "platform/private_dir.hpp"

namespace qls::platform {

expected<std::filesystem::path, AnyError> url_cache_dir() {
    if (auto local = local_cache_dir()) return *local / "quillstone-cache";
    return private_temp_dir("quillstone-cache");
}

}  // namespace qls::platform

#pragma once
// The vendor's sample documents, when this checkout has them beside it.
#include <filesystem>
#include <optional>

namespace qls::test {

inline std::optional<std::filesystem::path> vendor_samples() {
    namespace fs = std::filesystem;
    for (const fs::path& p : {fs::path(QLS_SOURCE_DIR) / ".." / "shared" / "vendor-samples",
                              fs::path(QLS_SOURCE_DIR) / ".." / ".." / "shared" / "vendor-samples",
                              fs::path("/work/shared/vendor-samples")})
        if (fs::is_directory(p)) return p;
    return std::nullopt;
}

}  // namespace qls::test

/*
 * Gives a new Installer its directories: the constructor passes the main folder to set_main_dir,
 * which derives all the others from it.
 */
#include "base/installer.hpp"

#include "platform/known_folders.hpp"

namespace qls::base {

const std::optional<std::filesystem::path>& default_main_dir() {
    static const std::optional<std::filesystem::path> dir = platform::default_main_dir();
    return dir;
}

Installer::Installer(std::string version_) : version(std::move(version_)) {
    const auto& main_dir = default_main_dir();
    // An empty path joined with "versions" is just "versions", hence relative to the working
    // directory.
    set_main_dir(main_dir ? *main_dir : std::filesystem::path());
}

void Installer::set_main_dir(const std::filesystem::path& dir) {
    versions_dir = dir / "versions";
    assets_dir = dir / "assets";
    libraries_dir = dir / "libraries";
    jvm_dir = dir / "jvm";
    bin_dir = dir / "bin";
    mc_dir = dir;
}

}  // namespace qls::base

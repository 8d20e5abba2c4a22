/*
 * Turns a loader version string into everything the install needs to know: game version,
 * coordinate, repository and installer style. The entry point picks a reader by loader kind; one
 * takes the game version from the text before the first dash, the other mostly computes it from
 * the numbers. Version thresholds then choose the profile format and the completeness check, and
 * the resulting game version is accepted only as a single path component.
 */
#include "forge/target.hpp"

#include <array>

#include "base/safe_path.hpp"
#include "core/false_positive.hpp"
#include "forge/repo.hpp"
#include "forge/version_numbers.hpp"

namespace qls::forge {

namespace {

using Numbers4 = std::array<std::uint16_t, 4>;
using Numbers3 = std::array<std::uint16_t, 3>;

Numbers3 first_three(const Numbers4& n) { return {n[0], n[1], n[2]}; }

expected<InstallTarget, Error> forge_target(std::string_view version) {
    const std::size_t dash = version.find('-');
    if (dash == std::string_view::npos) return unexpected(Error(InstallerNotFound{std::string(version)}));
    std::string_view loader = version.substr(dash + 1);
    // A second dash ends the loader part: "1.7.10-10.13.4.1614-1.7.10" gives "10.13.4.1614".
    loader = loader.substr(0, loader.find('-'));
    std::size_t count = 0;
    auto numbers = parse_version_pieces(loader, 4, count);
    // A single number is too little to compare, so the style flags keep their defaults; the
    // version itself is still accepted.
    if (count < 2) numbers.reset();

    auto gav = maven::Gav::make("net.minecraftforge", "forge", version);
    if (!gav) return unexpected(Error(InstallerNotFound{std::string(version)}));
    InstallTarget t;
    t.game_version = std::string(version.substr(0, dash));
    if (t.game_version == "1.7.10_pre4") t.game_version = "1.7.10-pre4";
    t.prefix = "forge";
    t.gav = std::move(*gav);
    t.repo_url = repo_url(LoaderKind::Forge);
    if (numbers) {
        const Numbers3 n3 = first_three(*numbers);
        // Arrays compare piece by piece, so 14.23.5.2847 is still legacy and 14.23.5.2848 is not.
        // Versions from there up to 25.0.8 get neither output checks nor a file check.
        if (*numbers <= Numbers4{14, 23, 5, 2847}) {
            t.legacy = true;
        } else if (n3 >= Numbers3{25, 0, 9}) {
            t.check_outputs = n3 >= Numbers3{28, 1, 16};
            t.file_check = n3 >= Numbers3{32, 0, 20} ? FileCheck::ExtraByMcp : FileCheck::ExtraByGame;
        }
    }
    return t;
}

expected<InstallTarget, Error> neoforge_target(std::string_view version) {
    InstallTarget t;
    std::optional<maven::Gav> gav;
    // Read as numbers, "47.1.82" would yield the game version 47.1.82, hence the exception.
    if (version == "47.1.82" || version.substr(0, 7) == "1.20.1-") {
        // The 1.20.1 line was published under the legacy artifact.
        gav = maven::Gav::make("net.neoforged", "forge", version);
        t.game_version = "1.20.1";
        t.file_check = FileCheck::ExtraByMcp;
    } else {
        const auto n = parse_version_numbers(version, true);
        if (!n) return unexpected(Error(InstallerNotFound{std::string(version)}));
        // 21.1.5 gives "1.21.1" and 21.0.3 gives "1.21"; above 25 the third number counts too, so
        // 26.1.2 gives "26.1.2" and 26.1.0 gives "26.1".
        const auto [a, b, c] = *n;
        gav = maven::Gav::make("net.neoforged", "neoforge", version);
        // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
        QLS_IGNORE_GCC_WARNING("-Wrestrict")
        if (a > 25)
            t.game_version = std::to_string(a) + "." + std::to_string(b) + (c == 0 ? "" : "." + std::to_string(c));
        else
            t.game_version = "1." + std::to_string(a) + (b == 0 ? "" : "." + std::to_string(b));
        QLS_IGNORE_GCC_WARNING_END
        t.file_check = *n >= Numbers3{21, 10, 37} ? FileCheck::PatchedClient : FileCheck::ExtraByMcp;
    }
    if (!gav) return unexpected(Error(InstallerNotFound{std::string(version)}));
    t.gav = std::move(*gav);
    t.prefix = "neoforge";
    t.repo_url = repo_url(LoaderKind::NeoForge);
    t.check_outputs = true;
    return t;
}

}  // namespace

expected<InstallTarget, Error> install_target(LoaderKind kind, std::string_view loader_version) {
    auto target = kind == LoaderKind::NeoForge ? neoforge_target(loader_version) : forge_target(loader_version);
    // The game version names a directory of its own (versions/<game>).
    if (target && !base::is_path_component(target->game_version))
        return unexpected(Error(InstallerNotFound{std::string(loader_version)}));
    return target;
}

std::string version_id(const InstallTarget& target) {
    return std::string(target.prefix) + "-" + std::string(target.gav.version());
}

}  // namespace qls::forge

#pragma once
// forge::Installer: installs a Forge or NeoForge loader version as a version of the main
// directory and returns its launch description. What is already installed is tried first;
// the loader's installer archive runs only when the loader's version JSON, its core
// library or a file that only its processors produce is missing.
#include <string_view>

#include "base/game.hpp"
#include "core/expected.hpp"
#include "forge/error.hpp"
#include "forge/event.hpp"
#include "forge/selectors.hpp"
#include "forge/target.hpp"
#include "moj/installer.hpp"

namespace qls::forge {

struct Installer {
    Installer(Version version_, moj::Installer mojang_, LoaderKind kind_)
        : version(std::move(version_)), mojang(std::move(mojang_)), kind(kind_) {}

    // Settles the loader version, installs it through the Mojang installer (excluding its
    // id from the game vendor's fetching) and, when something is missing, runs the loader's
    // installer and installs again. Leaves the exclusion and the root version id in
    // `mojang`. Blocking; every event reaches `handler`.
    expected<base::Game, Error> install(Handler& handler);

    // Downloads and runs the loader's installer archive for `target`, writing the loader's
    // version JSON, libraries and generated files. Leaves `mojang`'s root on the game version.
    // The processors keep `lock_fd` (the install lock's descriptor) open while they run.
    static expected<void, Error> run_installer(Handler& handler, moj::Installer& mojang, const InstallTarget& target,
                                               std::string_view version_id, InstallReason reason, int lock_fd);

    Version version;
    moj::Installer mojang;
    LoaderKind kind;
};

// The first generated file of `target` that is absent from `libraries_dir`, as the reason
// to run the installer; none when the install of `game` is complete.
std::optional<InstallReason> missing_generated_file(const InstallTarget& target,
                                                    const std::filesystem::path& libraries_dir,
                                                    const base::Game& game);

}  // namespace qls::forge

#pragma once
// fabric::Installer: installs one Fabric-family loader version on top of a game version
// through the Mojang installer it wraps. The loader version is a version of its own
// (prefix-game-loader) whose metadata is the profile the loader's service publishes; that
// profile inherits from the game version, so the rest is an ordinary Mojang install.
#include <utility>

#include "base/game.hpp"
#include "core/expected.hpp"
#include "fabric/error.hpp"
#include "fabric/event.hpp"
#include "fabric/selectors.hpp"
#include "moj/installer.hpp"

namespace qls::fabric {

struct Installer {
    Installer(moj::Installer mojang, GameVersion game_version, LoaderVersion loader_version, LoaderKind loader_kind)
        : mojang(std::move(mojang)),
          game_version(std::move(game_version)),
          loader_version(std::move(loader_version)),
          loader_kind(loader_kind) {}

    // Resolves the selectors through the loader's service, makes the loader's version id the
    // root of `mojang` (left so afterwards) and runs the Mojang install, writing the loader's
    // profile when its metadata file is missing. Blocks; events reach `handler` on the
    // calling thread.
    expected<base::Game, Error> install(Handler& handler);

    moj::Installer mojang;  // every start option; only its root is set here
    GameVersion game_version;
    LoaderVersion loader_version;
    LoaderKind loader_kind;
};

}  // namespace qls::fabric

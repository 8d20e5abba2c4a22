// The Fabric-family install: the selectors resolved, the loader's version id made the
// Mojang root, and the Mojang install run through this layer's handler.
#include <string>
#include <utility>

#include "base/safe_path.hpp"
#include "fabric/api.hpp"
#include "fabric/choose.hpp"
#include "fabric/installer.hpp"
#include "fabric/internal_handler.hpp"

namespace qls::fabric {

namespace {

bool is_stable_choice(Choice c) { return c == Choice::Stable; }

expected<std::string, Error> resolve_game(const Api& api, const GameVersion& selector) {
    if (selector.choice == Choice::Name) return selector.name;
    auto games = api.request_game_versions_blocking();
    if (!games) return unexpected(std::move(games).error());
    const Game* chosen = choose_game(*games, selector.choice);
    if (!chosen) return unexpected(Error(LatestVersionNotFound{std::nullopt, is_stable_choice(selector.choice)}));
    return chosen->version;
}

expected<std::string, Error> resolve_loader(const Api& api, const std::string& game, const LoaderVersion& selector) {
    if (selector.choice == Choice::Name) return selector.name;
    auto loaders = api.request_loader_versions_blocking(game);
    if (!loaders) return unexpected(std::move(loaders).error());
    const Loader* chosen = choose_loader(*loaders, selector.choice);
    if (!chosen) return unexpected(Error(LatestVersionNotFound{game, is_stable_choice(selector.choice)}));
    return chosen->version;
}

}  // namespace

expected<base::Game, Error> Installer::install(Handler& handler) {
    const Api api = Api::of(loader_kind);
    auto game = resolve_game(api, game_version);
    if (!game) return unexpected(std::move(game).error());
    auto loader = resolve_loader(api, *game, loader_version);
    if (!loader) return unexpected(std::move(loader).error());

    const std::string id = version_id(loader_kind, *game, *loader);
    // The id names the version's directory and file: it must be one plain name.
    if (auto safe = base::check_path_component(id); !safe) return unexpected(Error(std::move(safe.error())));
    mojang.root = moj::Root::name(id);

    InternalHandler internal(handler, api, id, *game, *loader);
    auto installed = mojang.install(internal);
    // A failure met by this layer's handler explains the failure that followed it below.
    if (internal.error()) return unexpected(std::move(*internal.error()));
    if (!installed) return unexpected(Error(std::move(installed).error()));
    return std::move(*installed);
}

}  // namespace qls::fabric

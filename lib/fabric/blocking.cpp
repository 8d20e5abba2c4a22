// The blocking version lists, each on a runtime of its own, with failures as install errors.
#include <utility>

#include "fabric/api.hpp"
#include "runtime/block_on.hpp"

namespace qls::fabric {

namespace {

// The service's way of saying that it does not know the game version.
bool is_unknown_game(const AnyError& e) {
    return e.http_status() && (*e.http_status() == 400 || *e.http_status() == 404);
}

}  // namespace

expected<std::vector<Game>, Error> Api::request_game_versions_blocking() const {
    auto games = runtime::block_on(request_game_versions());
    if (!games) return unexpected(Error::internal(std::move(games).error(), "request all game versions"));
    return std::move(*games);
}

expected<std::vector<Loader>, Error> Api::request_loader_versions_blocking(
    std::optional<std::string_view> game_version) const {
    if (!game_version) {
        auto loaders = runtime::block_on(request_loader_versions());
        if (!loaders) return unexpected(Error::internal(std::move(loaders).error(), "request all loader versions"));
        return std::move(*loaders);
    }
    auto entries = runtime::block_on(request_game_loader_versions(*game_version));
    if (!entries) {
        if (is_unknown_game(entries.error())) return std::vector<Loader>{};
        return unexpected(Error::internal(std::move(entries).error(),
                                          "request loader versions for game " + std::string(*game_version)));
    }
    std::vector<Loader> loaders;
    loaders.reserve(entries->size());
    for (GameLoader& entry : *entries) loaders.push_back(std::move(entry.loader));
    return loaders;
}

}  // namespace qls::fabric

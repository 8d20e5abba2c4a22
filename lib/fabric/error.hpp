#pragma once
// fabric::Error: a failure of the Fabric-family install or of a version list. The variants
// are in tag order and carry no display text (the front end words them).
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/error.hpp"
#include "core/any_error.hpp"
#include "moj/error.hpp"

namespace qls::fabric {

// A Stable or Unstable selector found nothing: without `game_version` no game version
// could be chosen; with it, no loader version for that game version.
struct LatestVersionNotFound {
    std::optional<std::string> game_version;
    bool stable = false;  // the selector that found nothing was Stable
};
// The service offers no loader version at all for this game version.
struct GameVersionNotFound {
    std::string game_version;
};
// The service knows the game version but not this loader version for it.
struct LoaderVersionNotFound {
    std::string game_version;
    std::string loader_version;
};

struct Error {
    // Implicit, so a failure of the layers below passes up as it is.
    Error(moj::Error error) : value(std::in_place_index<0>, std::move(error)) {}
    Error(base::Error error) : Error(moj::Error(std::move(error))) {}
    Error(LatestVersionNotFound error) : value(std::in_place_index<1>, std::move(error)) {}
    Error(GameVersionNotFound error) : value(std::in_place_index<2>, std::move(error)) {}
    Error(LoaderVersionNotFound error) : value(std::in_place_index<3>, std::move(error)) {}

    // `Mojang` of `Base` of `Internal` {source, origin}: a failed request of this layer.
    static Error internal(AnyError source, std::string origin) {
        return Error(base::Error{base::Internal{std::move(source), std::move(origin)}});
    }

    std::variant<moj::Error, LatestVersionNotFound, GameVersionNotFound, LoaderVersionNotFound> value;

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

}  // namespace qls::fabric

#pragma once
// Which entry of a service's list a Stable or Unstable selector takes. The service's order
// alone decides: the first entry that qualifies wins, nothing is sorted.
#include <span>

#include "fabric/records.hpp"
#include "fabric/selectors.hpp"

namespace qls::fabric {

// Stable: the first game marked stable; Unstable: the first game. Null when none qualifies
// (and for Choice::Name, which takes no entry).
const Game* choose_game(std::span<const Game> games, Choice choice);

// Stable: the first loader that `is_stable`; Unstable: the first loader. Null when none
// qualifies (and for Choice::Name).
const Loader* choose_loader(std::span<const Loader> loaders, Choice choice);

}  // namespace qls::fabric

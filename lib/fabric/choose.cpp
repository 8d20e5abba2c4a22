/*
 * Scans front to back and returns a pointer into the caller's storage, valid only while that
 * lives.
 */
#include "fabric/choose.hpp"

namespace qls::fabric {

const Game* choose_game(std::span<const Game> games, Choice choice) {
    if (choice == Choice::Name) return nullptr;
    // With stable flags {false, true}, Stable takes the second game, Unstable the first.
    for (const Game& g : games)
        if (choice == Choice::Unstable || g.stable) return &g;
    return nullptr;
}

const Loader* choose_loader(std::span<const Loader> loaders, Choice choice) {
    if (choice == Choice::Name) return nullptr;
    for (const Loader& l : loaders)
        if (choice == Choice::Unstable || is_stable(l)) return &l;
    return nullptr;
}

}  // namespace qls::fabric

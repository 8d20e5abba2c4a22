#pragma once
// Forge or NeoForge, and how the loader version of a Forge-family start is chosen.
#include <cstdint>
#include <string>

namespace qls::forge {

enum class LoaderKind : std::uint8_t { Forge = 0, NeoForge = 1 };

// Stable / Unstable: `text` is a game version, the newest stable (or any) loader version for
// it is chosen; Name: `text` is a full loader version as the repository spells it.
struct Version {
    enum class Kind : std::uint8_t { Stable = 0, Unstable = 1, Name = 2 };
    Kind kind = Kind::Stable;
    std::string text;

    static Version stable(std::string game_version) { return {Kind::Stable, std::move(game_version)}; }
    static Version unstable(std::string game_version) { return {Kind::Unstable, std::move(game_version)}; }
    static Version name(std::string loader_version) { return {Kind::Name, std::move(loader_version)}; }
    friend bool operator==(const Version&, const Version&) = default;
};

}  // namespace qls::forge

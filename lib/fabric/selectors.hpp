#pragma once
// Which Fabric-family loader, and how its game and loader versions are chosen.
#include <cstdint>
#include <string>

namespace qls::fabric {

// One byte; the index of a loader's row in every per-loader table.
enum class LoaderKind : std::uint8_t { Fabric = 0, Quilt = 1, LegacyFabric = 2, Babric = 3 };

// Stable: the newest version the loader's service marks stable; Unstable: the newest of any
// kind; Name: that version, used as given.
enum class Choice : std::uint8_t { Stable, Unstable, Name };

struct GameVersion {
    Choice choice = Choice::Stable;
    std::string name;  // only for Choice::Name

    static GameVersion stable() { return {Choice::Stable, {}}; }
    static GameVersion unstable() { return {Choice::Unstable, {}}; }
    static GameVersion named(std::string name) { return {Choice::Name, std::move(name)}; }
    friend bool operator==(const GameVersion&, const GameVersion&) = default;
};

struct LoaderVersion {
    Choice choice = Choice::Stable;
    std::string name;  // only for Choice::Name

    static LoaderVersion stable() { return {Choice::Stable, {}}; }
    static LoaderVersion unstable() { return {Choice::Unstable, {}}; }
    static LoaderVersion named(std::string name) { return {Choice::Name, std::move(name)}; }
    friend bool operator==(const LoaderVersion&, const LoaderVersion&) = default;
};

}  // namespace qls::fabric

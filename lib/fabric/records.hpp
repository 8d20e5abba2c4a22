#pragma once
// The records of the meta services' version lists. Unknown members are skipped, a repeated
// member fails, and each record may also come as an array of its members in this order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"
#include "maven/gav.hpp"
#include "maven/gav_json.hpp"

namespace qls::fabric {

// One game version the service knows.
struct Game {
    std::string version;  // as the game vendor names it
    bool stable = false;
    bool operator==(const Game&) const = default;
};

// One loader version.
struct Loader {
    std::string separator;  // as given, not interpreted
    std::uint32_t build = 0;
    maven::Gav maven;
    std::string version;  // used in version ids and in the profile request
    std::optional<bool> stable;
    bool operator==(const Loader&) const = default;
};

// The intermediary artifact listed with a loader version of one game version.
struct Intermediary {
    maven::Gav maven;
    std::string version;
    std::optional<bool> stable;
    bool operator==(const Intermediary&) const = default;
};

// One entry of the loader list of a game version.
struct GameLoader {
    Loader loader;
    Intermediary intermediary;
    bool operator==(const GameLoader&) const = default;
};

// A stated `stable` decides; unstated, a version text holding "-beta" or "-pre"
// (case-sensitive) is unstable and any other is stable.
bool is_stable(const Loader& loader);

}  // namespace qls::fabric

template <>
struct qls::json::Record<qls::fabric::Game> {
    using T = qls::fabric::Game;
    static constexpr std::string_view name = "Game";
    static constexpr auto members =
        std::make_tuple(json::required("version", &T::version), json::required("stable", &T::stable));
};

template <>
struct qls::json::Record<qls::fabric::Loader> {
    using T = qls::fabric::Loader;
    static constexpr std::string_view name = "Loader";
    static constexpr auto members = std::make_tuple(
        json::required("separator", &T::separator), json::required("build", &T::build),
        json::required("maven", &T::maven), json::required("version", &T::version),
        json::optional("stable", &T::stable));
};

template <>
struct qls::json::Record<qls::fabric::Intermediary> {
    using T = qls::fabric::Intermediary;
    static constexpr std::string_view name = "Intermediary";
    static constexpr auto members = std::make_tuple(json::required("maven", &T::maven),
                                                    json::required("version", &T::version),
                                                    json::optional("stable", &T::stable));
};

template <>
struct qls::json::Record<qls::fabric::GameLoader> {
    using T = qls::fabric::GameLoader;
    static constexpr std::string_view name = "GameLoader";
    static constexpr auto members =
        std::make_tuple(json::required("loader", &T::loader), json::required("intermediary", &T::intermediary));
};

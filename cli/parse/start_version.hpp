#pragma once
// The VERSION of `start` and the other value parsers of the start options.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/expected.hpp"
#include "fabric/selectors.hpp"
#include "forge/selectors.hpp"
#include "maven/gav.hpp"

namespace qls::parse {

struct StartVersion {
    struct Mojang {
        std::string id;
        friend bool operator==(const Mojang&, const Mojang&) = default;
    };
    struct Release {
        friend bool operator==(const Release&, const Release&) = default;
    };
    struct Snapshot {
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct Fabric {
        fabric::LoaderKind kind = fabric::LoaderKind::Fabric;
        fabric::GameVersion game_version;
        fabric::LoaderVersion loader_version;
        friend bool operator==(const Fabric&, const Fabric&) = default;
    };
    struct ForgeLoader {
        forge::LoaderKind kind = forge::LoaderKind::Forge;
        std::string version;
        friend bool operator==(const ForgeLoader&, const ForgeLoader&) = default;
    };
    struct ForgeGame {
        forge::LoaderKind kind = forge::LoaderKind::Forge;
        std::optional<std::string> game_version;  // absent: the latest release
        bool stable = true;
        friend bool operator==(const ForgeGame&, const ForgeGame&) = default;
    };

    std::variant<Mojang, Release, Snapshot, Fabric, ForgeLoader, ForgeGame> value;
    friend bool operator==(const StartVersion&, const StartVersion&) = default;
};

struct Resolution {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// kind[:param[:param]]; without a ':' the whole text is a Mojang parameter.
expected<StartVersion, std::string> parse_start_version(std::string_view text);
// A library pattern: a coordinate whose parts may hold '*'.
expected<maven::Gav, std::string> parse_exclude_lib(std::string_view text);
// <width>x<height>, each 0 to 65535.
expected<Resolution, std::string> parse_resolution(std::string_view text);
// '*' once in the pattern: prefix before it, literal suffix after it, never overlapping.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace qls::parse

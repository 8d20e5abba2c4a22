/*
 * Converts the texts given to the start options into typed values, or into an error text for the
 * user. A version is split at its colons, its kind is looked up in a table that also limits the
 * number of parameters, and the parameters are then read by the rules of that installer family.
 * The resolution parser relies on the shared integer reader, and the wildcard matcher stands apart
 * from the rest.
 */
#include "parse/start_version.hpp"

#include <array>
#include <vector>

#include "parse/integers.hpp"

namespace qls::parse {
namespace {

enum class Installer { mojang, fabric, forge };

struct KindRow {
    std::string_view text;
    Installer installer;
    std::uint8_t loader;  // fabric::LoaderKind or forge::LoaderKind
    std::size_t max_params;
};

// `loader` is cast straight to the family's LoaderKind, so these numbers must stay in step with
// the values of the two enums.
constexpr std::array<KindRow, 7> kinds{{
    {"mojang", Installer::mojang, 0, 1},
    {"fabric", Installer::fabric, 0, 2},
    {"quilt", Installer::fabric, 1, 2},
    {"legacyfabric", Installer::fabric, 2, 2},
    {"babric", Installer::fabric, 3, 2},
    {"forge", Installer::forge, 0, 2},
    {"neoforge", Installer::forge, 1, 2},
}};

// Serves both the game and the loader version. An empty parameter means stable, so
// `fabric::unstable` picks the stable game version with an unstable loader.
template <class Selector>
Selector fabric_selector(std::string_view param) {
    if (param.empty() || param == "stable") return Selector::stable();
    if (param == "unstable") return Selector::unstable();
    return Selector::named(std::string(param));
}

}  // namespace

expected<StartVersion, std::string> parse_start_version(std::string_view text) {
    std::string_view kind_text = "mojang";
    std::string_view rest = text;
    // Only a colon makes the first part a kind: `forge` alone is read as a Mojang version id,
    // while `forge:` selects Forge with an empty parameter.
    if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        kind_text = text.substr(0, colon);
        rest = text.substr(colon + 1);
    }
    std::vector<std::string_view> params;
    // Adds at least one piece, even for empty text, so params[0] below always exists.
    for (std::size_t start = 0;;) {
        std::size_t colon = rest.find(':', start);
        params.push_back(rest.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    const KindRow* row = nullptr;
    for (const auto& k : kinds)
        if (k.text == kind_text) row = &k;
    if (!row) return unexpected("unknown installer kind: " + std::string(kind_text));
    if (params.size() > row->max_params) return unexpected(std::string("too much parameters for this installer kind"));

    std::string_view p1 = params[0];
    std::optional<std::string_view> p2;
    if (params.size() > 1) p2 = params[1];

    switch (row->installer) {
        case Installer::mojang:
            if (p1.empty() || p1 == "release") return StartVersion{StartVersion::Release{}};
            if (p1 == "snapshot") return StartVersion{StartVersion::Snapshot{}};
            return StartVersion{StartVersion::Mojang{std::string(p1)}};
        case Installer::fabric:
            return StartVersion{StartVersion::Fabric{
                static_cast<fabric::LoaderKind>(row->loader), fabric_selector<fabric::GameVersion>(p1),
                p2 ? fabric_selector<fabric::LoaderVersion>(*p2) : fabric::LoaderVersion::stable()}};
        case Installer::forge: {
            auto kind = static_cast<forge::LoaderKind>(row->loader);
            // A second parameter other than stable or unstable is a full loader version and must
            // come without a game version: `forge::47.1.0` is accepted, `forge:1.20.1:47.1.0` is
            // refused.
            if (p2 && !p2->empty() && *p2 != "stable" && *p2 != "unstable") {
                if (!p1.empty())
                    return unexpected(std::string("first parameter should be empty when specifying full loader version"));
                return StartVersion{StartVersion::ForgeLoader{kind, std::string(*p2)}};
            }
            // Stable unless the second parameter is exactly `unstable`, so a missing or empty one
            // means stable. An empty first parameter or `release` leaves the game version absent.
            StartVersion::ForgeGame game{kind, std::nullopt, !(p2 && *p2 == "unstable")};
            if (!p1.empty() && p1 != "release") game.game_version = std::string(p1);
            return StartVersion{std::move(game)};
        }
    }
    return unexpected(std::string("unknown installer kind: ") + std::string(kind_text));
}

expected<maven::Gav, std::string> parse_exclude_lib(std::string_view text) {
    if (auto gav = maven::Gav::parse(std::string(text))) return std::move(*gav);
    return unexpected(
        std::string("invalid exclude lib pattern, expected <group>:<artifact>:<version>[:<classifier>][@<extension>]"));
}

expected<Resolution, std::string> parse_resolution(std::string_view text) {
    // Splits at the first 'x', so `10x20x30` fails on the height `20x30` with an invalid digit,
    // and `1280x` fails on an empty height.
    std::size_t x = text.find('x');
    if (x == std::string_view::npos) return unexpected(std::string("invalid resolution syntax, expecting <width>x<height>"));
    auto width = parse_uint<std::uint16_t>(text.substr(0, x));
    if (!width) return unexpected("invalid resolution width: " + std::string(width.error()));
    auto height = parse_uint<std::uint16_t>(text.substr(x + 1));
    if (!height) return unexpected("invalid resolution height: " + std::string(height.error()));
    return Resolution{*width, *height};
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == text;
    std::string_view prefix = pattern.substr(0, star);
    std::string_view suffix = pattern.substr(star + 1);
    if (!text.starts_with(prefix)) return false;
    // The prefix is cut off before the suffix is compared, so the two cannot share characters:
    // `ab*bc` does not match `abc`, where only `c` is left.
    return text.substr(prefix.size()).ends_with(suffix);
}

}  // namespace qls::parse

#pragma once
// The service base URLs the program talks to, in one table. Each has its real default
// and can be replaced at run time by its environment variable (tests and mirrors point
// them elsewhere). A value is a base URL without a trailing "/"; callers append the
// paths their formats fix.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qls {

enum class Endpoint : std::uint8_t {
    meta,               // version manifest, Java runtime index
    resources,          // asset object store
    libraries,          // vendor library repository
    maven_central,      // Maven Central (the caller appends "/maven2/")
    fabric_meta,        // Fabric meta (the caller appends "/v2")
    quilt_meta,         // Quilt meta ("/v3")
    legacyfabric_meta,  // LegacyFabric meta ("/v2")
    babric_meta,        // Babric meta ("/v2")
    forge_maven,        // Forge Maven repository
    neoforge_maven,     // NeoForge Maven repository
    msa_login,          // Microsoft identity platform
    xbl_user,           // Xbox Live user authentication
    xsts,               // XSTS authorization
    game_services,      // game services (login, profile)
};

struct EndpointSetting {
    Endpoint endpoint;
    std::string_view variable;       // e.g. "QLS_META_URL"
    std::string_view default_url;    // e.g. "https://piston-meta.mojang.com"
    std::string_view description;
};

// Every endpoint, in the order of the enum.
std::span<const EndpointSetting> endpoint_settings();

// The base URL in force: the variable's value when it is set and not empty (trailing
// "/" removed), else the default. Read on every call, so a test may change it.
std::string endpoint_url(Endpoint endpoint);

// Host given to very old game versions as their HTTP proxy.
inline constexpr std::string_view legacy_proxy_host = "betacraft.uk";

}  // namespace qls

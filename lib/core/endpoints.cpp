/*
 * Turns an enum value into a setting by indexing a constant table with it, then lets the
 * environment variable named in that row override the row's default. URLs and time-outs follow the
 * same path, except that a time-out's text must also pass parse_http_timeout before it counts.
 * Nothing is cached: each lookup calls getenv again, so no other thread may be changing the
 * environment at that moment.
 */
#include "core/endpoints.hpp"

#include <array>
#include <cstdlib>

namespace qls {
namespace {

// Row order must match the enum, because endpoint_url indexes by enum value and never checks the
// row's own `endpoint` field. A new endpoint needs its row at the same position and a larger array
// size.
constexpr std::array<EndpointSetting, 14> kSettings{{
    {Endpoint::meta, "QLS_META_URL", "https://piston-meta.mojang.com",
     "vendor metadata host (version manifest, Java runtime index)"},
    {Endpoint::resources, "QLS_RESOURCES_URL", "https://resources.download.minecraft.net",
     "vendor asset object store"},
    {Endpoint::libraries, "QLS_LIBRARIES_URL", "https://libraries.minecraft.net",
     "vendor library repository"},
    {Endpoint::maven_central, "QLS_MAVEN_CENTRAL_URL", "https://repo1.maven.org", "Maven Central"},
    {Endpoint::fabric_meta, "QLS_FABRIC_META_URL", "https://meta.fabricmc.net", "Fabric meta"},
    {Endpoint::quilt_meta, "QLS_QUILT_META_URL", "https://meta.quiltmc.org", "Quilt meta"},
    {Endpoint::legacyfabric_meta, "QLS_LEGACYFABRIC_META_URL", "https://meta.legacyfabric.net",
     "LegacyFabric meta"},
    {Endpoint::babric_meta, "QLS_BABRIC_META_URL", "https://meta.babric.glass-launcher.net",
     "Babric meta"},
    {Endpoint::forge_maven, "QLS_FORGE_MAVEN_URL", "https://maven.minecraftforge.net",
     "Forge Maven repository"},
    {Endpoint::neoforge_maven, "QLS_NEOFORGE_MAVEN_URL", "https://maven.neoforged.net/releases",
     "NeoForge Maven repository"},
    {Endpoint::msa_login, "QLS_MSA_LOGIN_URL", "https://login.microsoftonline.com",
     "Microsoft identity platform"},
    {Endpoint::xbl_user, "QLS_XBL_USER_URL", "https://user.auth.xboxlive.com",
     "Xbox Live user authentication"},
    {Endpoint::xsts, "QLS_XSTS_URL", "https://xsts.auth.xboxlive.com", "XSTS authorization"},
    {Endpoint::game_services, "QLS_GAME_SERVICES_URL", "https://api.minecraftservices.com",
     "game services (login, profile)"},
}};

// Indexed by enum value in http_timeout, so this order is binding too.
constexpr std::array<HttpTimeoutSetting, 2> kTimeouts{{
    {HttpTimeout::connect, "QLS_HTTP_CONNECT_TIMEOUT", std::chrono::seconds(30)},
    {HttpTimeout::stall, "QLS_HTTP_STALL_TIMEOUT", std::chrono::seconds(60)},
}};

// A variable set to an empty text counts as not set. The name is copied into a std::string because
// getenv needs a terminated string.
std::optional<std::string> variable_text(std::string_view variable) {
    const char* env = std::getenv(std::string(variable).c_str());
    if (env == nullptr || *env == '\0') return std::nullopt;
    return std::string(env);
}

}  // namespace

std::span<const HttpTimeoutSetting> http_timeout_settings() { return kTimeouts; }

std::optional<std::chrono::seconds> parse_http_timeout(std::string_view text) {
    // Ten digits reach at most 9999999999, which fits easily in 64 bits, so the loop below cannot
    // overflow. Leading zeros use up the same allowance.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        // Signs, spaces and units are refused along with other non-digits: "+5" and "60s" both
        // give nothing.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > max_http_timeout.count()) return std::nullopt;
    return std::chrono::seconds(value);
}

std::string http_timeout_range() {
    return "whole seconds from 1 to " + std::to_string(max_http_timeout.count());
}

std::chrono::seconds http_timeout(HttpTimeout timeout) {
    const HttpTimeoutSetting& s = kTimeouts[static_cast<std::size_t>(timeout)];
    const auto text = variable_text(s.variable);
    // Unset and unusable texts end alike: "0" or "abc" yields the default, without a report.
    const auto value = text ? parse_http_timeout(*text) : std::nullopt;
    return value.value_or(s.default_value);
}

std::span<const EndpointSetting> endpoint_settings() { return kSettings; }

std::string endpoint_url(Endpoint endpoint) {
    const EndpointSetting& s = kSettings[static_cast<std::size_t>(endpoint)];
    std::string value;
    std::string variable(s.variable);
    if (const char* env = std::getenv(variable.c_str()); env != nullptr) value = env;
    while (!value.empty() && value.back() == '/') value.pop_back();
    // Tested after the slashes are gone, so a value of "///" also takes the default. The default
    // itself is not trimmed, so table URLs must be written without a trailing "/".
    if (value.empty()) value = s.default_url;
    return value;
}

}  // namespace qls

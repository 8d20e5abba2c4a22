#pragma once
// The service base URLs the program talks to, in one table. Each has its real default
// and can be replaced at run time by its environment variable (tests and mirrors point
// them elsewhere). A value is a base URL without a trailing "/"; callers append the
// paths their formats fix.
#include <chrono>
#include <cstdint>
#include <optional>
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

// Whether a value text can stand as a base URL: http:// or https://, a host, an optional port
// and an optional path. A query or fragment is refused: the paths callers append would land in it.
bool is_endpoint_url(std::string_view text);

// What is_endpoint_url accepts, for an error.
inline constexpr std::string_view endpoint_url_form = "an http:// or https:// URL with a host";

// The HTTP client's time-outs, in whole seconds, each with its variable.
enum class HttpTimeout : std::uint8_t {
    connect,  // TCP and TLS connection set-up
    stall,    // a transfer that receives no byte for this long
};

struct HttpTimeoutSetting {
    HttpTimeout timeout;
    std::string_view variable;  // e.g. "QLS_HTTP_STALL_TIMEOUT"
    std::chrono::seconds default_value;
};

// Every time-out, in the order of the enum.
std::span<const HttpTimeoutSetting> http_timeout_settings();

// libcurl takes at most this many seconds (its limit is in milliseconds in an int).
inline constexpr std::chrono::seconds max_http_timeout{2147483};

// A value text: whole decimal seconds from 1 to max_http_timeout, else nothing.
std::optional<std::chrono::seconds> parse_http_timeout(std::string_view text);

// The values parse_http_timeout accepts, for an error: "whole seconds from 1 to 2147483".
std::string http_timeout_range();

// The time-out in force: the variable's value when it is set and valid, else the default
// (the program refuses to start with a bad value, so only the library's own users see that).
std::chrono::seconds http_timeout(HttpTimeout timeout);

// Host given to very old game versions as their HTTP proxy.
inline constexpr std::string_view legacy_proxy_host = "betacraft.uk";

}  // namespace qls

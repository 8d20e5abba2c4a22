#pragma once
// fabric::Api: the client of one Fabric-family meta service, and the table of loader kinds
// that gives each kind its service and its version-id prefix.
//
// Every request is one GET with "Accept: application/json" through the shared HTTP client,
// made afresh (no cache, no conditional request, no retry). Versions inserted into a path are
// percent-encoded so that each stays one path segment whatever it holds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/version_metadata.hpp"
#include "core/any_error.hpp"
#include "core/endpoints.hpp"
#include "core/expected.hpp"
#include "fabric/error.hpp"
#include "fabric/records.hpp"
#include "fabric/selectors.hpp"
#include "runtime/task.hpp"

namespace qls::fabric {

// One row of the loader table, indexed by LoaderKind.
struct LoaderKindInfo {
    LoaderKind kind;
    Endpoint endpoint;             // the service's host (a setting)
    std::string_view api_path;     // the API version segment appended to it: "/v2" or "/v3"
    std::string_view prefix;       // of the loader's version ids: "fabric", "quilt", ...
};

const LoaderKindInfo& loader_kind_info(LoaderKind kind);

// prefix "-" game version "-" loader version, texts unchanged ("fabric-1.21.4-0.16.10").
std::string version_id(LoaderKind kind, std::string_view game_version, std::string_view loader_version);

// Failures of the asynchronous requests are the HTTP client's errors, boxed (kind http):
// a status from 400 to 599 carries the status and the URL (http_status()); a body that does
// not read as the expected document is a decode error carrying the URL, with the JSON
// reader's error as its cause.
template <class T>
using Reply = runtime::Task<expected<T, AnyError>>;

class Api {
public:
    // The service's base URL as it stands: scheme, host, optional port and the version
    // segment, no trailing "/".
    explicit Api(std::string base_url) : base_(std::move(base_url)) {}
    // The service of a kind, with the endpoint setting in force now.
    static Api of(LoaderKind kind);

    const std::string& base_url() const { return base_; }

    // "/versions/game": every game version the loader supports, in the service's order.
    Reply<std::vector<Game>> request_game_versions() const;
    // "/versions/loader": every loader version, in the service's order.
    Reply<std::vector<Loader>> request_loader_versions() const;
    // "/versions/loader/<game>": the loader versions usable with that game version.
    Reply<std::vector<GameLoader>> request_game_loader_versions(std::string_view game_version) const;
    // The same path, body not parsed: false only for the exact body "[]". Every failure,
    // 400 and 404 included, is returned as it is.
    Reply<bool> request_has_game_loader_versions(std::string_view game_version) const;
    // "/versions/loader/<game>/<loader>/profile/json": the loader version's version document.
    Reply<base::VersionMetadata> request_version_metadata(std::string_view game_version,
                                                          std::string_view loader_version) const;

    // Blocking forms, each on a runtime of its own. Failures are Error::internal with the
    // boxed client error and the origin "request all game versions".
    expected<std::vector<Game>, Error> request_game_versions_blocking() const;
    // Without a game version: every loader version (origin "request all loader versions").
    // With one: the `loader` of each entry for that game version, where a 400 or 404 answer
    // means none (an empty list); other failures have the origin
    // "request loader versions for game <game>".
    expected<std::vector<Loader>, Error> request_loader_versions_blocking(
        std::optional<std::string_view> game_version = std::nullopt) const;

    // The URL of a request path (tests, messages): the base, then `path` unchanged.
    std::string url(std::string_view path) const { return base_ + std::string(path); }

private:
    std::string base_;
};

// One path segment of a URL: every byte outside the unreserved characters and the
// sub-delimiters ":" and "@" is percent-encoded, and "." and ".." become "%2E" and "%2E%2E",
// so the text can neither add a segment, a query or a fragment, nor climb a level.
std::string path_segment(std::string_view text);

}  // namespace qls::fabric

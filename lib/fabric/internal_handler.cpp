/*
 * Answers the Mojang installer's request for the loader's own missing metadata by downloading the
 * profile, writing it and setting the event's retry flag. Control enters at on_event and goes on
 * to fetch_profile; a failed request passes through profile_failure, which may query the service
 * again to name the cause. The outcome leaves through that flag or the stored error.
 */
#include "fabric/internal_handler.hpp"

#include <utility>
#include <variant>

#include "base/version_writer.hpp"
#include "runtime/block_on.hpp"

namespace qls::fabric {

namespace {

// The service's answer for a game or loader version it does not know.
bool is_not_known(const AnyError& e) {
    return e.http_status() && (*e.http_status() == 400 || *e.http_status() == 404);
}

}  // namespace

void InternalHandler::on_event(const moj::Event& event) {
    const auto* need = std::get_if<base::NeedVersion>(&event);
    if (!need || need->version != version_id_) {
        handler_.on_event(from_moj(event));
        return;
    }
    if (!fetch_profile(*need)) return;  // the retry flag stays false: the install fails below
    // Forwarded only after the fetch, so the caller's handler sees the request with retry already
    // true.
    handler_.on_event(from_moj(event));
}

bool InternalHandler::fetch_profile(const base::NeedVersion& e) {
    handler_.on_event(Event(FetchLoader{game_version_, loader_version_}));
    auto profile = runtime::block_on(api_.request_version_metadata(game_version_, loader_version_));
    if (!profile) {
        error_.emplace(profile_failure(std::move(profile).error()));
        return false;
    }
    // The service's own id may differ; the file must carry the id it is stored under.
    profile->id = std::string(e.version);
    // The write comes before the flag is set, because a retry without the file would find nothing
    // new.
    if (auto written = base::write_version_metadata(e.file, *profile); !written) {
        error_.emplace(std::move(written.error()));
        return false;
    }
    handler_.on_event(Event(FetchedLoader{game_version_, loader_version_}));
    e.retry = true;
    return true;
}

Error InternalHandler::profile_failure(AnyError failure) const {
    if (!is_not_known(failure)) {
        return Error::internal(std::move(failure), "request version metadata for game " + game_version_ +
                                                       " and loader " + loader_version_);
    }
    // A 400 or 404 does not tell which version is unknown, so the game's loader list decides: no
    // entries, or another 400 or 404, blames the game, and any entries blame the loader.
    auto known = runtime::block_on(api_.request_has_game_loader_versions(game_version_));
    if (!known) {
        if (is_not_known(known.error())) return GameVersionNotFound{game_version_};
        return Error::internal(std::move(known).error(),
                               "request if there are loader versions for game " + game_version_);
    }
    if (!*known) return GameVersionNotFound{game_version_};
    return LoaderVersionNotFound{game_version_, loader_version_};
}

}  // namespace qls::fabric

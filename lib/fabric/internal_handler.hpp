#pragma once
// The Mojang handler this layer puts between the Mojang installer and its caller's handler.
// It answers the missing-metadata event of the loader's own version id by fetching the
// loader's profile and writing it as that version's metadata file, and passes every other
// event on unchanged. A failure cannot stop the installer below, so it waits in `error()`
// (the last one wins) until the install reads it.
#include <optional>
#include <string>

#include "fabric/api.hpp"
#include "fabric/error.hpp"
#include "fabric/event.hpp"
#include "moj/event.hpp"

namespace qls::fabric {

class InternalHandler final : public moj::Handler {
public:
    // Every reference must outlive the handler.
    InternalHandler(fabric::Handler& handler, const Api& api, const std::string& version_id, const std::string& game_version,
                    const std::string& loader_version)
        : handler_(handler),
          api_(api),
          version_id_(version_id),
          game_version_(game_version),
          loader_version_(loader_version) {}

    void on_event(const moj::Event& event) override;

    std::optional<Error>& error() { return error_; }

private:
    // Whether the missing file was written; on false the error is stored.
    bool fetch_profile(const base::NeedVersion& e);
    // The failure of the profile request, told apart by what the service knows.
    Error profile_failure(AnyError failure) const;

    fabric::Handler& handler_;
    const Api& api_;
    const std::string& version_id_;
    const std::string& game_version_;
    const std::string& loader_version_;
    std::optional<Error> error_;
};

}  // namespace qls::fabric

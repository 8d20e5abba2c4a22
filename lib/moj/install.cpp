// The Mojang install: identity, version, the base install through this layer's handler,
// then the launch description completed.
#include <memory>
#include <string>
#include <utility>

#include "core/invariant.hpp"
#include "moj/installer.hpp"
#include "moj/internal_handler.hpp"
#include "moj/launch_completion.hpp"
#include "moj/manifest.hpp"
#include "platform/host_name.hpp"

namespace qls::moj {

expected<base::Game, Error> Installer::install(Handler& handler) {
    // Both fields are replaced, also when only one was missing, so name and UUID agree.
    if (!identity_complete()) {
        auto host = platform::host_name();
        if (!host) broken_invariant("the host name cannot be read");
        set_auth_offline_uuid(host_uuid(*host));
    }

    std::unique_ptr<MojangManifest> manifest;
    if (const auto* name = root.get_if<Root::Name>()) {
        base.version = name->id;
    } else {
        MojProgressAdapter progress(handler);
        auto fetched = request_manifest(progress);
        if (!fetched) return unexpected(Error(std::move(fetched).error()));
        manifest = std::move(*fetched);
        base.version = root.get_if<Root::Release>() ? manifest->latest.release : manifest->latest.snapshot;
    }

    std::string root_parent_id;
    InternalHandler internal(handler, *this, root_parent_id, std::move(manifest));
    auto game = base.install(internal);
    // A failure met by this layer's handler explains whatever the base installer did next.
    if (internal.error()) return unexpected(std::move(*internal.error()));
    if (!game) return unexpected(Error(std::move(game).error()));

    complete_launch(*this, root_parent_id, *game, handler);
    return std::move(*game);
}

}  // namespace qls::moj

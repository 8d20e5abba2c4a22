#pragma once
// What this layer adds to the base installer's launch description: the player identity,
// quick play, the window resolution, the disable switches and the fixes that let very old
// versions start (the HTTP proxy that serves their resources, the legacy merge sort).
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/game.hpp"
#include "moj/event.hpp"
#include "moj/installer.hpp"

namespace qls::moj {

// The port of the legacy proxy for a hierarchy whose topmost version has this id; none for
// versions that need no proxy.
std::optional<std::uint16_t> legacy_proxy_port(std::string_view root_parent_id);

// Whether that version needs the legacy merge sort (alpha and beta versions).
bool needs_legacy_merge_sort(std::string_view root_parent_id);

// Completes `game` in place from the installer's fields, sending events 34-40 to `handler`;
// only the JVM and game argument lists change.
void complete_launch(const Installer& installer, std::string_view root_parent_id, base::Game& game,
                     Handler& handler);

}  // namespace qls::moj

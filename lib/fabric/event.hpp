#pragma once
// The Fabric-family installer's events and its handler interface.
//
// Tags 0-40 are the Mojang installer's events, the same types at the same indices; this
// layer appends 41 and 42. Texts are borrowed for the duration of on_event.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "moj/event.hpp"

namespace qls::fabric {

struct FetchLoader {  // 41: the loader version's metadata is about to be requested
    std::string_view game_version;
    std::string_view loader_version;
};
struct FetchedLoader {  // 42: it was received and written as the version's metadata file
    std::string_view game_version;
    std::string_view loader_version;
};

using Event = moj::detail::Extend<moj::Event, FetchLoader, FetchedLoader>::type;

static_assert(std::variant_size_v<Event> == 43);
static_assert(std::is_same_v<std::variant_alternative_t<5, Event>, base::NeedVersion>);
static_assert(std::is_same_v<std::variant_alternative_t<40, Event>, moj::WarnUnsupportedResolution>);
static_assert(std::is_same_v<std::variant_alternative_t<41, Event>, FetchLoader>);

inline constexpr std::uint8_t event_tag(const Event& e) { return static_cast<std::uint8_t>(e.index()); }

// The same Mojang event (same tag, same borrowed payload) as a Fabric-family event.
inline Event from_moj(const moj::Event& e) {
    return std::visit([](const auto& v) { return Event(std::in_place_type<std::remove_cvref_t<decltype(v)>>, v); },
                      e);
}

class Handler {
public:
    virtual ~Handler() = default;
    virtual void on_event(const Event& event) = 0;
};

}  // namespace qls::fabric

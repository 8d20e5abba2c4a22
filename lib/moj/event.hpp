#pragma once
// The Mojang installer's events and its handler interface.
//
// Tags 0-30 are the base installer's events, the same types at the same indices; this
// layer appends 31-40. Texts are borrowed for the duration of on_event.
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/event.hpp"

namespace qls::moj {

struct InvalidatedVersion { std::string_view version; };  // 31: failed its check, deleted
struct FetchVersion { std::string_view version; };        // 32: metadata download begins
struct FetchedVersion { std::string_view version; };      // 33: metadata download done
struct FixedLegacyQuickPlay {};                           // 34: "--server"/"--port" added
struct FixedLegacyProxy {                                 // 35: proxy JVM arguments added
    std::string_view host;
    std::uint16_t port;
};
struct FixedLegacyMergeSort {};       // 36: legacy merge sort JVM argument added
struct FixedLegacyResolution {};      // 37: "--width"/"--height" added
struct FixedBrokenAuthlib {};         // 38: the broken authlib library replaced
struct WarnUnsupportedQuickPlay {};   // 39: the version cannot do quick play
struct WarnUnsupportedResolution {};  // 40: the version cannot take a resolution

namespace detail {
template <class Base, class... More>
struct Extend;
template <class... B, class... More>
struct Extend<std::variant<B...>, More...> {
    using type = std::variant<B..., More...>;
};
// The same event (same alternative, same borrowed payload) in a variant that extends
// the one it came in.
template <class Wider, class Narrower>
Wider widen(const Narrower& e) {
    return std::visit([](const auto& v) { return Wider(std::in_place_type<std::remove_cvref_t<decltype(v)>>, v); }, e);
}

}  // namespace detail

using Event = detail::Extend<base::Event, InvalidatedVersion, FetchVersion, FetchedVersion, FixedLegacyQuickPlay,
                             FixedLegacyProxy, FixedLegacyMergeSort, FixedLegacyResolution, FixedBrokenAuthlib,
                             WarnUnsupportedQuickPlay, WarnUnsupportedResolution>::type;

static_assert(std::variant_size_v<Event> == 41);
static_assert(std::is_same_v<std::variant_alternative_t<30, Event>, base::BinariesExtracted>);
static_assert(std::is_same_v<std::variant_alternative_t<31, Event>, InvalidatedVersion>);
static_assert(std::is_same_v<std::variant_alternative_t<40, Event>, WarnUnsupportedResolution>);

inline constexpr std::uint8_t event_tag(const Event& e) { return static_cast<std::uint8_t>(e.index()); }

// The same base event (same tag, same borrowed payload) as a Mojang event.
inline Event from_base(const base::Event& e) { return detail::widen<Event>(e); }

class Handler {
public:
    virtual ~Handler() = default;
    virtual void on_event(const Event& event) = 0;
};

}  // namespace qls::moj

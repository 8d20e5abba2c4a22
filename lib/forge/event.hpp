#pragma once
// The Forge-family installer's events and its handler interface.
//
// Tags 0-40 are the Mojang installer's events, the same types at the same indices (so a
// mutable payload such as NeedVersion's retry flag still reaches the base installer); the
// installer run appends 41-48, and the install 49. Texts, paths and coordinates are borrowed for the duration
// of on_event.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "download/handler.hpp"
#include "maven/gav.hpp"
#include "moj/event.hpp"

namespace qls::forge {

// Why the loader's installer runs; the values are the front end's reason table indices.
enum class InstallReason : std::uint8_t {
    missing_version_metadata = 0,  // the loader's version JSON is missing
    missing_core_library = 1,      // net.minecraftforge:forge is missing
    missing_client_extra = 2,
    missing_client_srg = 3,
    missing_patched_client = 4,
    missing_universal_client = 5,
};

struct Installing {  // 41: the installer run begins in tmp_dir
    const std::filesystem::path& tmp_dir;
    InstallReason reason;
};
struct FetchInstaller { std::string_view version; };    // 42: installer download begins
struct FetchedInstaller { std::string_view version; };  // 43: installer downloaded and opened
struct GameInstalling {};                               // 44: the game version is installed next
struct InstallerLibrariesFetching {};                   // 45
struct InstallerLibrariesFetched {};                    // 46
struct InstallerProcessor {                             // 47: a processor is about to run
    const maven::Gav& name;
    std::optional<std::string_view> task;  // the argument after a leading "--task"
};
struct Installed {};  // 48: the loader's version metadata is written
struct InstallerWaiting {  // 49: another process is installing this version; waiting for it
    const std::filesystem::path& lock_file;
};

using Event = moj::detail::Extend<moj::Event, Installing, FetchInstaller, FetchedInstaller, GameInstalling,
                                  InstallerLibrariesFetching, InstallerLibrariesFetched, InstallerProcessor,
                                  Installed, InstallerWaiting>::type;

static_assert(std::variant_size_v<Event> == 50);
static_assert(std::is_same_v<std::variant_alternative_t<40, Event>, moj::WarnUnsupportedResolution>);
static_assert(std::is_same_v<std::variant_alternative_t<41, Event>, Installing>);
static_assert(std::is_same_v<std::variant_alternative_t<48, Event>, Installed>);
static_assert(std::is_same_v<std::variant_alternative_t<49, Event>, InstallerWaiting>);

inline constexpr std::uint8_t event_tag(const Event& e) { return static_cast<std::uint8_t>(e.index()); }

// The same Mojang event (same tag, same borrowed payload) as a Forge-family event.
inline Event from_moj(const moj::Event& e) { return moj::detail::widen<Event>(e); }

class Handler {
public:
    virtual ~Handler() = default;
    virtual void on_event(const Event& event) = 0;
};

// The Mojang handler given to every Mojang install of this layer: passes each event on
// unchanged.
class InternalHandler final : public moj::Handler {
public:
    explicit InternalHandler(forge::Handler& handler) : handler_(handler) {}
    void on_event(const moj::Event& event) override { handler_.on_event(from_moj(event)); }

private:
    forge::Handler& handler_;
};

// Download progress as DownloadProgress events (tag 29), one per report.
inline auto download_progress_adapter(forge::Handler& handler) {
    return download::progress_fn([&handler](std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                                            std::uint32_t total_size) {
        handler.on_event(Event(base::DownloadProgress{count, total_count, size, total_size}));
    });
}

}  // namespace qls::forge

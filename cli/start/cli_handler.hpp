#pragma once
// The front end's receiver of installer events: applies the library options of `start` on
// the filter events and prints every event as an output entry.
//
// Each installer layer's events are printed by `EventPrinter`, one overload per payload
// type, so a layer that appends events adds its overloads and its handler interface here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/event.hpp"
#include "fabric/event.hpp"
#include "forge/event.hpp"
#include "moj/event.hpp"
#include "output/output.hpp"
#include "parse/cli_args.hpp"
#include "start/progress_state.hpp"

namespace qls::start {

class CliHandler : public base::Handler, public moj::Handler, public fabric::Handler,
                   public forge::Handler {
public:
    // One handler per install, over the `Cli` output and the options of `start`, both
    // borrowed for its life. `loader_id` names a loader in machine codes and `loader_name` in
    // human texts; both are empty for a plain game install.
    CliHandler(output::Output& out, const parse::StartArgs& start_args, std::string loader_id = {},
               std::string loader_name = {}, ProgressNow now = &output::ProgressClock::now);

    // The library filters first, then the event's entries.
    void on_event(const base::Event& event) override;
    void on_event(const moj::Event& event) override;
    void on_event(const fabric::Event& event) override;
    void on_event(const forge::Event& event) override;

    output::Output& out() const { return progress_.out(); }
    const parse::StartArgs& start_args() const { return *start_args_; }
    std::string_view loader_id() const { return loader_id_; }
    std::string_view loader_name() const { return loader_name_; }

private:
    friend class EventPrinter;

    // The LWJGL version among the libraries of the last resolved list, shown with the files.
    std::optional<std::string> lwjgl_version_;
    // The progress display's timing and output, shared by every download of the install.
    ProgressState progress_;
    std::string loader_id_;
    std::string loader_name_;
    // The Java major version the game asks for, named when the chosen runtime does not fit.
    std::uint32_t jvm_major_version_ = 0;
    const parse::StartArgs* start_args_;
};

// Prints one base event (the filter events' entries come from the filters themselves, and
// the download progress goes to the progress display).
void log_installer_event(CliHandler& handler, const base::Event& event);
// Prints one Mojang event (the base events among them as above).
void log_installer_event(CliHandler& handler, const moj::Event& event);
// Prints one Fabric-family event (the Mojang events among them as above).
void log_installer_event(CliHandler& handler, const fabric::Event& event);
// Prints one Forge-family event (the Mojang events among them as above).
void log_installer_event(CliHandler& handler, const forge::Event& event);

// "warn_jvm_likely_incompatible": the chosen runtime does not fit the version's major version.
void log_jvm_incompatible(output::Output& out, std::uint32_t major_version);

}  // namespace qls::start

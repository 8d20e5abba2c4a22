// The entries of the Fabric-family installer's own events (tags 41-42), under the loader's
// identifier and display name.
#include <string>

#include "start/event_printer.hpp"

namespace qls::start {

using output::LogLevel;

void EventPrinter::operator()(const fabric::FetchLoader& e) const {
    out().log(std::string(h_.loader_id()) + "_fetch_loader")
        .arg(e.game_version)
        .arg(e.loader_version)
        .line_fmt(LogLevel::Pending, "Fetching {} loader {} for {}", h_.loader_name(), e.loader_version,
                  e.game_version);
}

void EventPrinter::operator()(const fabric::FetchedLoader& e) const {
    out().log(std::string(h_.loader_id()) + "_fetched_loader")
        .arg(e.game_version)
        .arg(e.loader_version)
        .line_fmt(LogLevel::Success, "Fetched {} loader {} for {}", h_.loader_name(), e.loader_version,
                  e.game_version);
}

}  // namespace qls::start

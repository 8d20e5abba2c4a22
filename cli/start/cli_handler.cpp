/*
 * Takes installer events from four layers and puts each through the same two steps: the library
 * filters, then the printer. The bodies are alike because every layer has its own event type and
 * so its own overload. A new printer is made for each event, so whatever one event leaves for a
 * later one is kept in the handler.
 */
#include "start/cli_handler.hpp"

#include <utility>
#include <variant>

#include "start/event_printer.hpp"
#include "start/library_filters.hpp"

namespace qls::start {

CliHandler::CliHandler(output::Output& out, const parse::StartArgs& start_args, std::string loader_id,
                       std::string loader_name, ProgressNow now)
    : progress_(out, std::move(now)),
      loader_id_(std::move(loader_id)),
      loader_name_(std::move(loader_name)),
      start_args_(&start_args) {}

void CliHandler::on_event(const base::Event& event) {
    apply_library_filters(out(), *start_args_, event);
    log_installer_event(*this, event);
}

void CliHandler::on_event(const moj::Event& event) {
    apply_library_filters(out(), *start_args_, event);
    log_installer_event(*this, event);
}

void CliHandler::on_event(const fabric::Event& event) {
    apply_library_filters(out(), *start_args_, event);
    log_installer_event(*this, event);
}

void CliHandler::on_event(const forge::Event& event) {
    apply_library_filters(out(), *start_args_, event);
    log_installer_event(*this, event);
}

void log_installer_event(CliHandler& handler, const forge::Event& event) {
    // The visit must compile for every payload type of the event, so a payload that no printer
    // overload accepts stops the build.
    std::visit(EventPrinter(handler), event);
}

void log_installer_event(CliHandler& handler, const fabric::Event& event) {
    std::visit(EventPrinter(handler), event);
}

void log_installer_event(CliHandler& handler, const moj::Event& event) {
    std::visit(EventPrinter(handler), event);
}

void log_installer_event(CliHandler& handler, const base::Event& event) {
    std::visit(EventPrinter(handler), event);
}

}  // namespace qls::start

// The entries of the Mojang installer's own events (tags 31-40).
#include "start/event_printer.hpp"

namespace qls::start {

using output::LogLevel;

// The version is handed over twice: arg() puts the bare value in the record, and line_fmt() puts
// it in the sentence for people.
void EventPrinter::operator()(const moj::InvalidatedVersion& e) const {
    out().log("invalidated_version").arg(e.version).line_fmt(LogLevel::Info, "Version {} invalidated", e.version);
}

// Logged as Pending because the work has only begun; the FetchedVersion entry below reports the
// same version as Success.
void EventPrinter::operator()(const moj::FetchVersion& e) const {
    out().log("fetch_version").arg(e.version).line_fmt(LogLevel::Pending, "Fetching version {}", e.version);
}

void EventPrinter::operator()(const moj::FetchedVersion& e) const {
    out().log("fetched_version").arg(e.version).line_fmt(LogLevel::Success, "Fetched version {}", e.version);
}

// The event parameter is unnamed because nothing is read from it: the record's name alone says
// what happened.
void EventPrinter::operator()(const moj::FixedLegacyQuickPlay&) const {
    out().log("fixed_legacy_quick_play").line(LogLevel::Info, "Fixed: legacy quick play");
}

// Host and port go in as two separate arguments, in that order, and are joined only in the
// sentence: host "proxy" with port 8080 reads "Fixed: legacy proxy (proxy:8080)".
void EventPrinter::operator()(const moj::FixedLegacyProxy& e) const {
    out().log("fixed_legacy_proxy")
        .arg(e.host)
        .arg(e.port)
        .line_fmt(LogLevel::Info, "Fixed: legacy proxy ({}:{})", e.host, e.port);
}

void EventPrinter::operator()(const moj::FixedLegacyMergeSort&) const {
    out().log("fixed_legacy_merge_sort").line(LogLevel::Info, "Fixed: legacy merge sort");
}

void EventPrinter::operator()(const moj::FixedLegacyResolution&) const {
    out().log("fixed_legacy_resolution").line(LogLevel::Info, "Fixed: legacy resolution");
}

void EventPrinter::operator()(const moj::FixedBrokenAuthlib&) const {
    out().log("fixed_broken_authlib").line(LogLevel::Info, "Fixed: broken authlib");
}

// A warning, not an error: this overload only prints and returns nothing, so it cannot stop the
// install.
void EventPrinter::operator()(const moj::WarnUnsupportedQuickPlay&) const {
    out().log("warn_unsupported_quick_play").line(LogLevel::Warn, "Quick play has been requested but is not supported");
}

void EventPrinter::operator()(const moj::WarnUnsupportedResolution&) const {
    out().log("warn_unsupported_resolution").line(LogLevel::Warn, "Resolution has been requested but is not supported");
}

}  // namespace qls::start

// The entries of the base installer's events (tags 1-30).
#include <string>

#include "start/event_printer.hpp"

namespace qls::start {

using output::LogLevel;

// Takes the output and the number instead of an event, so a caller needs neither a printer nor a
// handler to report a mismatch.
void log_jvm_incompatible(output::Output& out, std::uint32_t major_version) {
    out.log("warn_jvm_likely_incompatible")
        .line_fmt(LogLevel::Warn,
                  "Loaded JVM is likely incompatible with the game version, which requires major version {}",
                  major_version)
        .finish();
}

void EventPrinter::operator()(const base::LoadedFeatures& e) const {
    auto log = out().log("loaded_features");
    log.args(e.features);
    // The machine form has all it needs in the arguments, so the joined text is built for human
    // output only.
    if (out().machine()) return;
    std::string joined;
    for (const std::string& f : e.features) {
        if (!joined.empty()) joined += ", ";
        joined += f;
    }
    // An empty set prints as "{}", so the line does not end in nothing after the colon; two
    // features "a" and "b" print as "a, b".
    log.line_fmt(LogLevel::Info, "Features loaded: {}", e.features.empty() ? std::string("{}") : joined);
}

void EventPrinter::operator()(const base::LoadHierarchy& e) const {
    out().log("load_hierarchy").arg(e.root_version).line_fmt(LogLevel::Info, "Hierarchy loading from {}", e.root_version);
}

void EventPrinter::operator()(const base::LoadedHierarchy& e) const {
    auto log = out().log("loaded_hierarchy");
    // Each id is its own argument, in the order of the hierarchy, so machine readers need not
    // split the arrow text built below.
    for (const base::HierarchyVersion& v : e.hierarchy) log.arg(v.id);
    if (out().machine()) return;
    std::string chain;
    for (const base::HierarchyVersion& v : e.hierarchy) {
        // The separator goes in before every id but the first: ids "x" and "y" give "x -> y".
        if (!chain.empty()) chain += " -> ";
        chain += v.id;
    }
    log.line_fmt(LogLevel::Info, "Hierarchy loaded: {}", chain);
}

// One entry with two human lines: the pending step and, at Info level, the metadata file it
// concerns. The file is not among the arguments.
void EventPrinter::operator()(const base::LoadVersion& e) const {
    out().log("load_version")
        .arg(e.version)
        .line_fmt(LogLevel::Pending, "Loading version {}", e.version)
        .line_fmt(LogLevel::Info, "Loading version metadata: {}", e.file);
}

void EventPrinter::operator()(const base::LoadedVersion& e) const {
    out().log("loaded_version").arg(e.version).line_fmt(LogLevel::Success, "Loaded version {}", e.version);
}

void EventPrinter::operator()(const base::LoadClient&) const {
    out().log("load_client").line(LogLevel::Pending, "Loading client");
}

// The file is given as an argument only; the human line leaves it out.
void EventPrinter::operator()(const base::LoadedClient& e) const {
    out().log("loaded_client").arg(e.file).line(LogLevel::Success, "Loaded client");
}

void EventPrinter::operator()(const base::LoadLibraries&) const {
    out().log("load_libraries").line(LogLevel::Pending, "Loading libraries");
}

void EventPrinter::operator()(const base::LoadedLibraries& e) const {
    {
        // The block ends the life of this entry before the handler's state is touched.
        auto log = out().log("loaded_libraries");
        // The full coordinates go to the arguments, while the human line gives just their number.
        for (const base::LoadedLibrary& lib : e.libraries) log.arg(lib.gav.text());
        log.line_fmt(LogLevel::Pending, "Loaded {} libraries, now verifying", e.libraries.size());
    }
    // Cleared first, so a list without LWJGL does not leave the version of an earlier list to be
    // reported with the files.
    h_.lwjgl_version_.reset();
    for (const base::LoadedLibrary& lib : e.libraries) {
        // Both parts must match exactly, which keeps out sibling artifacts such as lwjgl-glfw. The
        // first match wins.
        if (lib.gav.group() == "org.lwjgl" && lib.gav.artifact() == "lwjgl") {
            // Stored as the handler's own string, so it remains valid after the event and its
            // library list are gone.
            h_.lwjgl_version_.emplace(lib.gav.version());
            break;
        }
    }
}

// Writes three entries, and a fourth when an earlier LoadedLibraries event found LWJGL. That event
// must come first, or the version is missing or belongs to a previous list.
void EventPrinter::operator()(const base::LoadedLibrariesFiles& e) const {
    // The counts stay apart: 40 class files and 6 natives files read "40+6 libraries".
    out().log("loaded_libraries_files")
        .line_fmt(LogLevel::Success, "Loaded and verified {}+{} libraries", e.class_files.size(),
                  e.natives_files.size())
        .finish();
    // This entry and the next carry the file lists as arguments and have no human line.
    out().log("loaded_class_files").args(e.class_files).finish();
    out().log("loaded_natives_files").args(e.natives_files).finish();
    if (h_.lwjgl_version_) {
        out().log("loaded_lwjgl_version")
            .arg(*h_.lwjgl_version_)
            .line_fmt(LogLevel::Info, "Loaded LWJGL version: {}", *h_.lwjgl_version_);
    }
}

void EventPrinter::operator()(const base::NoLogger&) const {
    out().log("no_logger").line(LogLevel::Success, "No logger");
}

void EventPrinter::operator()(const base::LoadLogger& e) const {
    out().log("load_logger").arg(e.id).line_fmt(LogLevel::Pending, "Loading logger {}", e.id);
}

void EventPrinter::operator()(const base::LoadedLogger& e) const {
    out().log("loaded_logger").arg(e.id).line_fmt(LogLevel::Success, "Loaded logger {}", e.id);
}

void EventPrinter::operator()(const base::NoAssets&) const {
    out().log("no_assets").line(LogLevel::Success, "No assets");
}

void EventPrinter::operator()(const base::AssetsLoading& e) const {
    out().log("assets_loading").arg(e.id).line_fmt(LogLevel::Pending, "Loading assets {}", e.id);
}

// Still pending, since the assets are only counted here; VerifiedAssets prints the success line.
// The arguments are id then count, the reverse of the human text.
void EventPrinter::operator()(const base::AssetsLoaded& e) const {
    out().log("assets_loaded").arg(e.id).arg(e.count).line_fmt(LogLevel::Pending, "Loaded {} assets {}", e.count, e.id);
}

void EventPrinter::operator()(const base::VerifiedAssets& e) const {
    out().log("verified_assets")
        .arg(e.id)
        .arg(e.count)
        .line_fmt(LogLevel::Success, "Loaded and verified {} assets {}", e.count, e.id);
}

void EventPrinter::operator()(const base::LoadJvm& e) const {
    out().log("load_jvm")
        .arg(e.major_version)
        .line_fmt(LogLevel::Pending, "Loading JVM (major version {})", e.major_version);
    // Kept for LoadedJvm, whose event is not asked for the major version. Until a LoadJvm event
    // arrives the handler holds 0, and a mismatch warning would name that.
    h_.jvm_major_version_ = e.major_version;
}

// The compatibility flag is an argument as it stands and becomes a word only in the human line. An
// incompatible runtime is still logged at Info level here.
void EventPrinter::operator()(const base::FoundJvmSystemVersion& e) const {
    out().log("found_jvm_system_version")
        .arg(e.file)
        .arg(e.version)
        .arg(e.compatible)
        .line_fmt(LogLevel::Info, "Found system JVM at {}, version {}, {}", e.file, e.version,
                  e.compatible ? "compatible" : "incompatible");
}

// This entry and the next two carry no arguments, so in machine form the entry code alone tells
// why no Mojang JVM was found.
void EventPrinter::operator()(const base::WarnJvmUnsupportedDynamicCrt&) const {
    out().log("warn_jvm_unsupported_dynamic_crt")
        .line(LogLevel::Info, "Couldn't find a Mojang JVM because your launcher is compiled with a static C runtime");
}

void EventPrinter::operator()(const base::WarnJvmUnsupportedPlatform&) const {
    out().log("warn_jvm_unsupported_platform")
        .line(LogLevel::Info, "Couldn't find a Mojang JVM because your platform is not supported");
}

void EventPrinter::operator()(const base::WarnJvmMissingDistribution&) const {
    out().log("warn_jvm_missing_distribution")
        .line(LogLevel::Info, "Couldn't find a Mojang JVM because the required distribution was not found");
}

void EventPrinter::operator()(const base::LoadedJvm& e) const {
    {
        auto log = out().log("loaded_jvm");
        log.arg(e.file).args(e.version);
        // The version is optional, and an absent one must not be dereferenced; the human line then
        // says it is unknown.
        if (e.version)
            log.line_fmt(LogLevel::Success, "Loaded JVM ({})", *e.version);
        else
            log.line(LogLevel::Success, "Loaded JVM (unknown version)");
        log.line_fmt(LogLevel::Info, "Loaded JVM at {}", e.file);
    }
    // Placed after the block, so the warning is a separate entry that follows the loaded one. The
    // number comes from the last LoadJvm event.
    if (!e.compatible) log_jvm_incompatible(out(), h_.jvm_major_version_);
}

void EventPrinter::operator()(const base::DownloadResources&) const {
    // The cancel flag stays false: downloads always go ahead.
    out().log("download_resources").line(LogLevel::Pending, "Downloading");
}

void EventPrinter::operator()(const base::ResourcesDownloaded&) const {
    out().log("resources_downloaded").line(LogLevel::Success, "Downloaded");
}

// Creates no entry itself. The counts and sizes go to the handler's progress state, which outlives
// this printer and so can carry its timing from one event to the next.
void EventPrinter::operator()(const base::DownloadProgress& e) const {
    log_download_progress(h_.progress_, e.count, e.total_count, e.size, e.total_size);
}

void EventPrinter::operator()(const base::BinariesExtracted& e) const {
    out().log("binaries_extracted").arg(e.dir).line_fmt(LogLevel::Info, "Binaries extracted to {}", e.dir);
}

}  // namespace qls::start

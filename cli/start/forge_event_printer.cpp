// The entries of the Forge-family installer run's own events (tags 41-48), under the loader's
// identifier and display name. Everything between the start of the run and its end is
// indented one level in human mode.
#include <optional>
#include <string>
#include <string_view>

#include "core/invariant.hpp"
#include "start/event_printer.hpp"

namespace qls::start {

using output::LogLevel;

namespace {

// One row of the reasons table: the key that goes out as the field of the "_installing" entry, the
// text of its human line and the level of that line.
struct Reason {
    std::string_view key;
    std::string_view text;
    LogLevel level;
};

// Indexed by forge::InstallReason: a first install is expected, the others repair one.
constexpr Reason reasons[] = {
    {"missing_version_metadata", "The version metadata is absent, installing", LogLevel::Success},
    {"missing_core_library", "The core loader library is absent, reinstalling", LogLevel::Warn},
    {"missing_client_extra", "The client extra is absent, reinstalling", LogLevel::Warn},
    {"missing_client_srg", "The client srg is absent, reinstalling", LogLevel::Warn},
    {"missing_patched_client", "The patched client is absent, reinstalling", LogLevel::Warn},
    {"missing_universal_client", "The universal client is absent, reinstalling", LogLevel::Warn},
};

// One rule of the processor table. The artifact has to be equal, with the same letter case; a task
// or group left empty puts no condition on the processor.
struct ProcessorRow {
    std::string_view artifact;
    std::string_view task;   // empty: any
    std::string_view group;  // empty: any
    std::string_view description;
};

// The rows are tried from the top and the first that fits wins, so a row with an empty task must
// stand below rows of the same artifact that name one. "installertools" has no catch-all row: with
// a task not listed here it falls back to its coordinate.
constexpr ProcessorRow processors[] = {
    {"vignette", "", "", "Renaming client with mappings (Vignette)"},
    {"jarsplitter", "", "", "Splitting client with mappings"},
    {"binarypatcher", "", "", "Patching client"},
    {"SpecialSource", "", "", "Renaming client with mappings (SpecialSource)"},
    {"installertools", "MCP_DATA", "", "Generating MCP data"},
    {"installertools", "MERGE_MAPPING", "", "Merging MCP and Mojang mappings"},
    {"installertools", "CREATE_PARENTS", "", "Create parents"},
    {"installertools", "DOWNLOAD_MOJMAPS", "", "Downloading Mojang mappings"},
    {"installertools", "PROCESS_MINECRAFT_JAR", "", "Process client (NeoForge)"},
    {"AutoRenamingTool", "", "net.neoforged", "Renaming client with mappings (NeoForge)"},
    {"ForgeAutoRenamingTool", "", "", "Renaming client with mappings (Forge)"},
};

// What a processor does, by its artifact (and task or group); its coordinate when unknown.
std::string_view processor_description(const maven::Gav& name, std::optional<std::string_view> task) {
    // For "installertools" with the task "MERGE_MAPPING", the first four rows fail on the
    // artifact, the "MCP_DATA" row fails on the task, and the next one gives "Merging MCP and
    // Mojang mappings". An absent task is unequal to any text, so it fails every row that names
    // one.
    for (const ProcessorRow& row : processors) {
        if (row.artifact != name.artifact()) continue;
        if (!row.task.empty() && task != row.task) continue;
        if (!row.group.empty() && name.group() != row.group) continue;
        return row.description;
    }
    // The result may be a view taken from `name`, not from the table, so it is to be used while
    // the event is still alive, as the printer does.
    return name.text();
}

}  // namespace

void EventPrinter::operator()(const forge::Installing& e) const {
    // The enumerator's number is the row number, so a new reason needs its row at the same place
    // in the table. A negative value would turn into a huge index and be caught by the same check.
    const auto index = static_cast<std::size_t>(e.reason);
    if (index >= std::size(reasons)) broken_invariant("an install reason outside the reason table");
    const Reason& reason = reasons[index];
    out().close_line();
    // The entry is finished before the indent is raised: the reason stays at the outer level, and
    // the directory below is the first indented entry.
    out().log(std::string(h_.loader_id()) + "_installing").arg(reason.key).line(reason.level, reason.text).finish();
    // Paired with the lowering in the `Installed` handler. Both ask for human mode, so the two
    // must change together or the indent no longer balances.
    if (!out().machine()) out().raise_indent();
    out().log(std::string(h_.loader_id()) + "_install_dir")
        .arg(e.tmp_dir)
        .line_fmt(LogLevel::Info, "Installing in temporary directory: {}", e.tmp_dir);
}

void EventPrinter::operator()(const forge::FetchInstaller& e) const {
    out().log(std::string(h_.loader_id()) + "_fetch_installer")
        .arg(e.version)
        .line_fmt(LogLevel::Pending, "Fetching installer {}", e.version);
}

void EventPrinter::operator()(const forge::FetchedInstaller& e) const {
    out().log(std::string(h_.loader_id()) + "_fetched_installer")
        .arg(e.version)
        .line_fmt(LogLevel::Success, "Fetched installer {}", e.version);
}

void EventPrinter::operator()(const forge::GameInstalling&) const {
    out().log(std::string(h_.loader_id()) + "_game_installing")
        .line(LogLevel::Success, "Installing the game version required by the installer");
}

void EventPrinter::operator()(const forge::InstallerLibrariesFetching&) const {
    out().log(std::string(h_.loader_id()) + "_installer_libraries_fetching")
        .line(LogLevel::Pending, "Fetching installer libraries");
}

void EventPrinter::operator()(const forge::InstallerLibrariesFetched&) const {
    out().log(std::string(h_.loader_id()) + "_installer_libraries_fetched")
        .line(LogLevel::Success, "Fetched installer libraries");
}

// The task is an extra machine field only when the processor has one, while the human line prints
// "<no param>" in its place. The description is for the human reader alone; the machine entry
// carries the coordinate and task it was chosen from.
void EventPrinter::operator()(const forge::InstallerProcessor& e) const {
    out().log(std::string(h_.loader_id()) + "_installer_processor")
        .arg(e.name.text())
        .args(e.task)
        .line(LogLevel::Success, processor_description(e.name, e.task))
        .line_fmt(LogLevel::Info, "{} ({})", e.name.text(), e.task.value_or("<no param>"));
}

void EventPrinter::operator()(const forge::Installed&) const {
    // The indent goes down before the entry is made, so the closing line stands level with the one
    // that opened the run.
    if (!out().machine()) out().lower_indent();
    out().log(std::string(h_.loader_id()) + "_installed")
        .line(LogLevel::Success, "Loader installed, retrying to start the game");
}

void EventPrinter::operator()(const forge::InstallerWaiting& e) const {
    out().log(std::string(h_.loader_id()) + "_installer_waiting")
        .arg(e.lock_file)
        // Shown without -v: a start that waits must not look hung.
        .line_fmt(LogLevel::Pending, "Waiting for another process installing this loader version ({})", e.lock_file);
}

}  // namespace qls::start

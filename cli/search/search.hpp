#pragma once
// The search command: one kind of versions listed as a table (header row, separator, data
// rows), in human or machine form.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/cli.hpp"
#include "fabric/selectors.hpp"
#include "parse/cli_args.hpp"

namespace qls::search {

using SystemTime = std::chrono::system_clock::time_point;

// Returns 0 after the table, 1 after a reported error. Ages are measured to `now`.
int main(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now);
inline int main(cmd::Cli& cli, const parse::SearchArgs& args) {
    return main(cli, args, std::chrono::system_clock::now());
}

// The game vendor's versions from the version manifest.
int search_mojang(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now);
// The versions installed in the main directory's "versions" folder, in listing order.
int search_local(cmd::Cli& cli, const parse::SearchArgs& args);
// A Fabric-family loader's game versions (`game`) or all its loader versions, in the order
// of the loader's service.
int search_fabric(cmd::Cli& cli, const parse::SearchArgs& args, fabric::LoaderKind kind, bool game);
// The Forge (or NeoForge) repository's loader versions with their game versions, newest first.
int search_forge(cmd::Cli& cli, const parse::SearchArgs& args, bool neoforge);

// Orders loader versions newest first when compared ascending: seven numbers of the text,
// each complemented.
using SortKey = std::array<std::uint16_t, 7>;
SortKey version_sort_key(bool neoforge, std::string_view version);

// "3 years ago", "1 months ago", ..., "-5 minutes ago": whole units of the elapsed seconds,
// truncated; the plural also for 1.
std::string age_text(std::int64_t elapsed_seconds);

// Whether a row whose first column is `text` passes the FILTER words (any one, as a
// case-sensitive substring; no words keep every row).
bool filter_matches(const parse::SearchArgs& args, std::string_view text);
// Whether a loader row of that stability passes the --channel values (none keep every row).
bool loader_channel_matches(const parse::SearchArgs& args, bool stable);

}  // namespace qls::search

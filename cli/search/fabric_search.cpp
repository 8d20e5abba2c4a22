// The Fabric-family kinds: a loader service's game versions or its loader versions, each with
// its channel, in the service's order.
#include <string>
#include <string_view>
#include <vector>

#include "cmd/log_fabric_error.hpp"
#include "fabric/api.hpp"
#include "output/table.hpp"
#include "search/search.hpp"

namespace qls::search {

namespace {

struct Version {
    // A view that owns nothing: the list returned by the request has to stay alive until the table
    // is written.
    std::string_view text;
    bool stable;
};

void write_table(cmd::Cli& cli, const parse::SearchArgs& args, bool game, const std::vector<Version>& versions) {
    auto table = cli.out.table(2);
    {
        auto header = table.row();
        if (game)
            header.cell("game_version").human_text("Game version");
        else
            header.cell("loader_version").human_text("Loader version");
        header.cell("channel").human_text("Channel");
    }
    table.separator();
    std::uint64_t limit = args.limit;
    for (const Version& v : versions) {
        if (limit == 0) break;
        // Filtered before the limit is counted, so a limit of 2 shows the first two matching
        // versions, not the matches among the first two. A limit of 0 leaves only the header.
        if (!filter_matches(args, v.text) || !loader_channel_matches(args, v.stable)) continue;
        auto row = table.row();
        row.cell(v.text);
        row.cell(v.stable ? "stable" : "unstable").human_text(v.stable ? "Stable" : "Unstable");
        row.finish();
        --limit;
    }
    table.render();
}

}  // namespace

// Returns 1 after logging a failed request, with no table written. A filter that matches nothing
// still gives a table and returns 0.
int search_fabric(cmd::Cli& cli, const parse::SearchArgs& args, fabric::LoaderKind kind, bool game) {
    const fabric::Api api = fabric::Api::of(kind);
    std::vector<Version> versions;
    if (game) {
        auto games = api.request_game_versions_blocking();
        if (!games) {
            cmd::log_fabric_error(cli, games.error(), kind);
            return 1;
        }
        for (const fabric::Game& g : *games) versions.push_back({g.version, g.stable});
        // Written inside the branch because the views in `versions` refer to strings held by
        // `games`.
        write_table(cli, args, true, versions);
    } else {
        auto loaders = api.request_loader_versions_blocking();
        if (!loaders) {
            cmd::log_fabric_error(cli, loaders.error(), kind);
            return 1;
        }
        // A game carries its own stable flag, but a loader's channel is worked out by is_stable().
        for (const fabric::Loader& l : *loaders) versions.push_back({l.version, fabric::is_stable(l)});
        write_table(cli, args, false, versions);
    }
    return 0;
}

}  // namespace qls::search

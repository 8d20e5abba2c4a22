// The Forge-family kinds: a loader repository's versions with the game version each targets,
// newest first.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/log_forge_error.hpp"
#include "forge/repo.hpp"
#include "output/table.hpp"
#include "search/search.hpp"

namespace qls::search {

namespace {

struct Row {
    std::string_view version;
    std::string_view game_version;
    bool stable;
    SortKey key;
};

// NeoForge marks its unstable versions in the text; every Forge version counts as stable.
bool stable_version(bool neoforge, std::string_view version) {
    return !neoforge || !(version.ends_with("-beta") || version.find("-alpha") != std::string_view::npos);
}

bool wanted(const parse::SearchArgs& args, std::string_view version, std::string_view game_version, bool stable) {
    if (!filter_matches(args, version)) return false;
    if (!args.game_version.empty() &&
        std::find(args.game_version.begin(), args.game_version.end(), game_version) == args.game_version.end())
        return false;
    return loader_channel_matches(args, stable);
}

// The first seven runs of numeric characters (of any script) as numbers; a run that is not
// a decimal number within 16 bits counts 0, and missing runs count 0.
std::array<std::uint16_t, 7> version_numbers(std::string_view version) {
    static const re2::RE2 numeric("(\\p{N}+)");
    std::array<std::uint16_t, 7> numbers{};
    re2::StringPiece rest(version.data(), version.size());
    re2::StringPiece piece;
    for (std::size_t i = 0; i < numbers.size() && re2::RE2::FindAndConsume(&rest, numeric, &piece); ++i) {
        const char* end = piece.data() + piece.size();
        const auto [at, ec] = std::from_chars(piece.data(), end, numbers[i]);
        if (ec != std::errc() || at != end) numbers[i] = 0;
    }
    return numbers;
}

}  // namespace

SortKey version_sort_key(bool neoforge, std::string_view version) {
    // The one NeoForge version of the 1.20.1 line named without its game version.
    std::array<std::uint16_t, 7> numbers{};
    if (neoforge && version == "47.1.82") numbers = {1, 20, 1, 47, 1, 82, 0};
    else numbers = version_numbers(version);
    // The complement puts larger numbers first in ascending order.
    SortKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint16_t>(~numbers[i]);
    return key;
}

int search_forge(cmd::Cli& cli, const parse::SearchArgs& args, bool neoforge) {
    const forge::LoaderKind kind = neoforge ? forge::LoaderKind::NeoForge : forge::LoaderKind::Forge;
    auto repo = forge::Repo::request(kind);
    if (!repo) {
        cmd::log_forge_error(cli, repo.error(), kind);
        return 1;
    }
    std::vector<Row> rows;
    auto versions = repo->versions();
    while (const auto version = versions.next()) {
        const std::string_view game_version = repo->loader_game_version(*version);
        const bool stable = stable_version(neoforge, *version);
        if (wanted(args, *version, game_version, stable))
            rows.push_back({*version, game_version, stable, version_sort_key(neoforge, *version)});
    }
    // Sorted before the limit applies, so a limited list shows the newest versions.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    if (rows.size() > args.limit) rows.resize(static_cast<std::size_t>(args.limit));

    auto table = cli.out.table(3);
    {
        auto header = table.row();
        header.cell("version").human_text("Version");
        header.cell("game_version").human_text("Game version");
        header.cell("channel").human_text("Channel");
    }
    table.separator();
    for (const Row& r : rows) {
        auto row = table.row();
        row.cell(r.version);
        row.cell(r.game_version);
        row.cell(r.stable ? "stable" : "unstable").human_text(r.stable ? "Stable" : "Unstable");
        row.finish();
    }
    table.render();
    return 0;
}

}  // namespace qls::search

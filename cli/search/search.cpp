#include "search/search.hpp"

#include <string>

#include "cmd/loader_names.hpp"
#include "cmd/not_available.hpp"

namespace qls::search {

namespace {

// The Forge family comes with its installer; until then it says so.
int forge_not_available(cmd::Cli& cli, parse::SearchKind kind) {
    const bool neo = kind == parse::SearchKind::neoforge;
    cmd::log_loader_not_available(cli, parse::search_kind_names[static_cast<std::size_t>(kind)],
                                  cmd::loader_names(neo ? forge::LoaderKind::NeoForge : forge::LoaderKind::Forge).name);
    return 1;
}

}  // namespace

int main(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now) {
    switch (args.kind) {
        case parse::SearchKind::mojang: return search_mojang(cli, args, now);
        case parse::SearchKind::local: return search_local(cli, args);
        case parse::SearchKind::fabric: return search_fabric(cli, args, fabric::LoaderKind::Fabric, false);
        case parse::SearchKind::fabric_game: return search_fabric(cli, args, fabric::LoaderKind::Fabric, true);
        case parse::SearchKind::quilt: return search_fabric(cli, args, fabric::LoaderKind::Quilt, false);
        case parse::SearchKind::quilt_game: return search_fabric(cli, args, fabric::LoaderKind::Quilt, true);
        case parse::SearchKind::legacyfabric:
            return search_fabric(cli, args, fabric::LoaderKind::LegacyFabric, false);
        case parse::SearchKind::legacyfabric_game:
            return search_fabric(cli, args, fabric::LoaderKind::LegacyFabric, true);
        case parse::SearchKind::babric: return search_fabric(cli, args, fabric::LoaderKind::Babric, false);
        case parse::SearchKind::babric_game: return search_fabric(cli, args, fabric::LoaderKind::Babric, true);
        case parse::SearchKind::forge:
        case parse::SearchKind::neoforge: break;
    }
    return forge_not_available(cli, args.kind);
}

std::string age_text(std::int64_t s) {
    struct Unit {
        std::int64_t seconds;
        const char* word;
    };
    static constexpr Unit units[] = {{31536000, "years"}, {2592000, "months"}, {604800, "weeks"},
                                     {86400, "days"},     {3600, "hours"}};
    for (const Unit& u : units)
        if (s >= u.seconds) return std::to_string(s / u.seconds) + " " + u.word + " ago";
    return std::to_string(s / 60) + " minutes ago";
}

bool filter_matches(const parse::SearchArgs& args, std::string_view text) {
    if (args.filter.empty()) return true;
    for (const std::string& f : args.filter)
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

}  // namespace qls::search

#include "search/search.hpp"

#include <string>

#include "cmd/not_available.hpp"

namespace qls::search {

namespace {

// The loader kinds come with their installers; until then they say so.
int loader_not_available(cmd::Cli& cli, parse::SearchKind kind) {
    using K = parse::SearchKind;
    std::string_view loader;
    switch (kind) {
        case K::fabric: case K::fabric_game: loader = "Fabric"; break;
        case K::quilt: case K::quilt_game: loader = "Quilt"; break;
        case K::legacyfabric: case K::legacyfabric_game: loader = "LegacyFabric"; break;
        case K::babric: case K::babric_game: loader = "Babric"; break;
        case K::forge: loader = "Forge"; break;
        default: loader = "NeoForge"; break;
    }
    cmd::log_loader_not_available(cli, parse::search_kind_names[static_cast<std::size_t>(kind)], loader);
    return 1;
}

}  // namespace

int main(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now) {
    switch (args.kind) {
        case parse::SearchKind::mojang: return search_mojang(cli, args, now);
        case parse::SearchKind::local: return search_local(cli, args);
        default: return loader_not_available(cli, args.kind);
    }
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

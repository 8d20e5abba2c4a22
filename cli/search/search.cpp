/*
 * Sends a search to the listing for its kind and holds the helpers the listings share: the filter
 * word test, the channel test for loaders and the wording of ages. The exit code of the chosen
 * listing is passed back unchanged. The helpers keep no state, so the listings can call them in
 * any order.
 */
#include "search/search.hpp"

#include <algorithm>
#include <string>

#include "core/invariant.hpp"

namespace qls::search {

int main(cmd::Cli& cli, const parse::SearchArgs& args, SystemTime now) {
    switch (args.kind) {
        case parse::SearchKind::mojang: return search_mojang(cli, args, now);
        case parse::SearchKind::local: return search_local(cli, args);
        // Each loader kind has two entries that differ only in the last argument: false lists
        // loader versions, true lists game versions.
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
        case parse::SearchKind::forge: return search_forge(cli, args, false);
        case parse::SearchKind::neoforge: return search_forge(cli, args, true);
    }
    // Each case above returns, so this is reached only by a value without a case. With no default
    // label, compilers can warn when a new kind is left out.
    broken_invariant("a search kind without a listing");
}

std::string age_text(std::int64_t s) {
    struct Unit {
        std::int64_t seconds;
        const char* word;
    };
    // Largest unit first, because the first one that fits wins. Years are 365 days and months 30,
    // so 1300000 seconds miss both and give 1300000 / 604800, "2 weeks ago".
    static constexpr Unit units[] = {{31536000, "years"}, {2592000, "months"}, {604800, "weeks"},
                                     {86400, "days"},     {3600, "hours"}};
    for (const Unit& u : units)
        if (s >= u.seconds) return std::to_string(s / u.seconds) + " " + u.word + " ago";
    // Takes everything under an hour, so 59 seconds read "0 minutes ago". Negative ages also end
    // here however large: -7200 gives "-120 minutes ago", not hours.
    return std::to_string(s / 60) + " minutes ago";
}

bool filter_matches(const parse::SearchArgs& args, std::string_view text) {
    if (args.filter.empty()) return true;
    // An empty word is found in any text, so it keeps every row.
    for (const std::string& f : args.filter)
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

bool loader_channel_matches(const parse::SearchArgs& args, bool stable) {
    if (args.channel.empty()) return true;
    // Only these two channel values can match a loader row; a list with just release or beta keeps
    // none.
    const parse::SearchChannel wanted = stable ? parse::SearchChannel::stable : parse::SearchChannel::unstable;
    return std::find(args.channel.begin(), args.channel.end(), wanted) != args.channel.end();
}

}  // namespace qls::search

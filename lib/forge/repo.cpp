/*
 * Answers two opposite questions over the metadata text: which game version a loader version
 * targets, and which loader version is newest for a game version. The newest is found in one pass
 * over the stream of version texts, keeping those that start with a prefix built from the game
 * version and comparing the rest as numbers. Spellings such as "1.7.10_pre4" are translated in
 * both directions, so a change on one side needs its counterpart on the other. The memo of
 * NeoForge game versions is filled from const methods, hence its own lock.
 */
#include "forge/repo.hpp"

#include <array>

#include "core/false_positive.hpp"
#include "forge/version_numbers.hpp"

namespace qls::forge {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view document) {
    // A document shorter than the mark is fine: substr clamps to the text's end and the comparison
    // simply fails.
    if (document.substr(0, bom.size()) == bom) document.remove_prefix(bom.size());
    return document;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Zero counts as one digit; 26 gives 2.
std::size_t digit_count(std::uint16_t n) {
    std::size_t count = 1;
    while (n >= 10) {
        n = static_cast<std::uint16_t>(n / 10);
        ++count;
    }
    return count;
}

}  // namespace

Repo::Repo(LoaderKind kind, std::string text, std::optional<std::string> legacy_text)
    : text_(std::move(text)), legacy_text_(std::move(legacy_text)), neoforge_(kind == LoaderKind::NeoForge) {}

// Holds a reference to the repository, which must outlive the pass.
Repo::Versions::Versions(const Repo& repo) : repo_(repo) { current_.emplace(without_bom(repo.text_)); }

std::optional<std::string_view> Repo::Versions::next() {
    for (;;) {
        if (auto v = current_->next()) return v;
        // The switch happens once; the flag keeps an exhausted legacy document from being started
        // again. The loop then asks the new document, so an empty one ends the pass too.
        if (on_legacy_ || !repo_.legacy_text_) return std::nullopt;
        on_legacy_ = true;
        current_.emplace(without_bom(*repo_.legacy_text_));
    }
}

std::string_view Repo::loader_game_version(std::string_view loader_version) const {
    if (neoforge_) return neoforge_game_version(loader_version);
    const std::size_t dash = loader_version.find('-');
    // With a dash, "1.12.2-14.23.5.2847" gives "1.12.2"; without one the game version is unknown.
    if (dash == std::string_view::npos) return {};
    const std::string_view game = loader_version.substr(0, dash);
    if (game == "1.7.10_pre4") return "1.7.10-pre4";
    return game;
}

std::string_view Repo::neoforge_game_version(std::string_view v) const {
    // The 1.20.1 line was published under the legacy artifact with the game in its name.
    if (v == "47.1.82" || v.substr(0, 7) == "1.20.1-") return "1.20.1";
    // Tested before the numeric parse, since this game version is not made of plain numbers.
    if (v.substr(0, 17) == "0.25w14craftmine.") return "25w14craftmine";
    const auto n = parse_version_numbers(v, true);
    if (!n) return {};
    const auto [a, b, c] = *n;
    if (a < 26) {
        // The two 16-bit numbers share one key without colliding: "21.4.111" gives 21 + (4 << 16)
        // = 262165 and the text "1.21.4", while "21.0.5" gives 21 and "1.21".
        const std::uint32_t key = std::uint32_t{a} + (std::uint32_t{b} << 16);
        std::lock_guard guard(game_versions_->lock);
        auto [it, inserted] = game_versions_->texts.try_emplace(key);
        if (inserted) {
            it->second = "1." + std::to_string(a);
            // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
            QLS_IGNORE_GCC_WARNING("-Wrestrict")
            if (b != 0) it->second += "." + std::to_string(b);
            QLS_IGNORE_GCC_WARNING_END
        }
        // The view outlives the lock because map nodes do not move on later insertions and a
        // finished text is not changed again.
        return it->second;
    }
    // From 26 on the loader version begins with the game version itself.
    if (b == 0) return {};
    std::size_t length = digit_count(a) + 1 + digit_count(b);
    if (c != 0) length += 1 + digit_count(c);
    return v.substr(0, length);
}

// The closing "-" or "." belongs to the prefix: it keeps "1.12-" from matching versions for
// 1.12.2, and "21.1." from matching 21.10.
std::optional<std::string> Repo::candidate_prefix(std::string_view game) const {
    if (!neoforge_) {
        if (game == "1.7.10-pre4") return std::string("1.7.10_pre4-");
        return std::string(game) + "-";
    }
    std::array<std::uint16_t, 4> n{};
    std::size_t count = 0;
    if (game.substr(0, 2) == "1.") {
        const std::string_view rest = game.substr(2);
        // NeoForge prereleases of the game get no prefix, so the search for them ends with no
        // version.
        if (contains(rest, "-pre") || contains(rest, "-rc") || contains(rest, " Pre-Release ")) return std::nullopt;
        auto pieces = parse_version_pieces(rest, 3, count);
        if (!pieces) return std::nullopt;
        n = *pieces;
    } else {
        if (contains(game, "-pre") || contains(game, "-rc") || contains(game, "-snapshot")) return std::nullopt;
        auto numbers = parse_version_numbers(game, false);
        if (!numbers) return std::nullopt;
        n = {(*numbers)[0], (*numbers)[1], (*numbers)[2], 0};
    }
    const std::string a = std::to_string(n[0]), b = std::to_string(n[1]), c = std::to_string(n[2]);
    // "26.1.2" becomes "26.1.2.", "1.21.4" becomes "21.4.", and 1.20.1 keeps the game's full name.
    if (n[0] > 25) return a + "." + b + "." + c + ".";
    if (n[0] == 20 && n[1] == 1) return std::string("1.20.1-");
    return a + "." + b + ".";
}

std::optional<std::string_view> Repo::latest_loader_version(std::string_view game_version, bool stable) const {
    const auto prefix = candidate_prefix(game_version);
    if (!prefix) return std::nullopt;
    std::array<std::uint16_t, 4> best{};
    std::optional<std::string_view> best_version;
    Versions all = versions();
    while (auto v = all.next()) {
        if (v->size() < prefix->size() || v->substr(0, prefix->size()) != *prefix) continue;
        if (neoforge_ && stable && ((v->size() >= 5 && ends_with(*v, "-beta")) || contains(*v, "-alpha"))) continue;
        std::string_view rest = v->substr(prefix->size());
        // Drops any suffix before parsing: "1.7.10-10.13.4.1614-1.7.10" leaves "10.13.4.1614".
        // Numbers are compared, so 10 ranks above 9.
        rest = rest.substr(0, rest.find('-'));
        std::size_t count = 0;
        const auto numbers = parse_version_pieces(rest, 4, count);
        if (!numbers) continue;
        // Strictly greater only: an equal tuple keeps the earlier version, and all zeros never wins.
        if (*numbers > best) {
            best = *numbers;
            best_version = *v;
        }
    }
    return best_version;
}

}  // namespace qls::forge

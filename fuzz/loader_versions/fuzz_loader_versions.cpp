// Feeds arbitrary bytes to the Forge-family version readers: the first line is a version
// text for the number readers and a game version to look up, the rest a maven-metadata.xml
// document. Every version the repository hands out lies inside its documents.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "forge/repo.hpp"
#include "forge/version_numbers.hpp"

namespace {

namespace forge = qls::forge;

bool inside(std::string_view part, const std::string& text) {
    return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

bool from_repo(const forge::Repo& repo, std::string_view v) {
    return inside(v, repo.text()) || (repo.legacy_text() && inside(v, *repo.legacy_text()));
}

void check_numbers(std::string_view text) {
    for (std::size_t max = 0; max <= 5; ++max) {
        std::size_t count = 99;
        auto pieces = forge::parse_version_pieces(text, max, count);
        if (pieces && count > (max < 4 ? max : 4)) std::abort();
    }
    auto whole = forge::parse_version_numbers(text, false);
    auto cut = forge::parse_version_numbers(text, true);
    if (text.find('-') == std::string_view::npos && whole != cut) std::abort();
}

void check_latest(const forge::Repo& repo, std::string_view game) {
    for (bool stable : {false, true}) {
        auto latest = repo.latest_loader_version(game, stable);
        if (latest && !from_repo(repo, *latest)) std::abort();
    }
}

void check_repo(const forge::Repo& repo, std::string_view query) {
    check_latest(repo, query);
    (void)repo.loader_game_version(query);
    auto versions = repo.versions();
    // Each lookup passes over the whole list: a bounded number keeps an input fast.
    for (int looked = 0; looked < 64; ++looked) {
        auto v = versions.next();
        if (!v) break;
        if (!from_repo(repo, *v)) std::abort();
        check_numbers(*v);
        const std::string_view game = repo.loader_game_version(*v);
        if (!game.empty()) check_latest(repo, game);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    const std::string_view query = input.substr(0, eol);
    const std::string_view doc = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);

    (void)forge::parse_version_piece(query);
    check_numbers(query);

    const forge::Repo forge_repo(forge::LoaderKind::Forge, std::string(doc));
    check_repo(forge_repo, query);
    const forge::Repo neoforge_repo(forge::LoaderKind::NeoForge, std::string(doc), std::string(doc));
    check_repo(neoforge_repo, query);
    return 0;
}

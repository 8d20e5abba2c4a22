// Which entry a Stable or Unstable selector takes: the first that qualifies, in the
// service's order.
#include "fabric/choose.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qls::fabric {
namespace {

// The separator, the build number 0 and the coordinate a:b:1 are the same in each entry, so only
// the version text and the stable mark can decide a choice. The parse result is dereferenced
// unchecked, which holds because a:b:1 has the three parts a coordinate needs.
Loader loader(std::string version, std::optional<bool> stable) {
    return {".", 0, *maven::Gav::parse("a:b:1"), std::move(version), stable};
}

// A null result becomes "none", a text that no version in these lists has, so one comparison
// covers both finding and not finding.
std::string game_of(const std::vector<Game>& games, Choice c) {
    const Game* g = choose_game(games, c);
    return g ? g->version : "none";
}

std::string loader_of(const std::vector<Loader>& loaders, Choice c) {
    const Loader* l = choose_loader(loaders, c);
    return l ? l->version : "none";
}

TEST(FabricChoose, GameVersions) {
    const std::vector<Game> mixed = {{"25w02a", false}, {"1.21.4", true}, {"1.21.5", true}};
    const std::vector<Game> unstable_only = {{"25w02a", false}};
    EXPECT_EQ(game_of(mixed, Choice::Stable), "1.21.4");
    EXPECT_EQ(game_of(mixed, Choice::Unstable), "25w02a");
    EXPECT_EQ(game_of(unstable_only, Choice::Stable), "none");
    EXPECT_EQ(game_of({}, Choice::Unstable), "none");
    // Choice::Name selects nothing here, even from a list that has entries.
    EXPECT_EQ(game_of(mixed, Choice::Name), "none");
}

TEST(FabricChoose, LoaderVersions) {
    const std::vector<Loader> list = {loader("0.17.0-beta.1", std::nullopt), loader("0.16.14", false),
                                      loader("0.16.13", std::nullopt)};
    // The first entry has no mark but says beta, the second is marked false, so the third is the
    // first to qualify.
    EXPECT_EQ(loader_of(list, Choice::Stable), "0.16.13");
    EXPECT_EQ(loader_of(list, Choice::Unstable), "0.17.0-beta.1");
    EXPECT_EQ(loader_of({loader("0.16.14", false), loader("0.16.0-pre1", std::nullopt)}, Choice::Stable), "none");
    EXPECT_EQ(loader_of({loader("0.16.14", false)}, Choice::Unstable), "0.16.14");
    EXPECT_EQ(loader_of({loader("0.16.0-pre1", std::nullopt), loader("0.16.0-Beta1", std::nullopt)}, Choice::Stable),
              "0.16.0-Beta1");
    // An explicit true mark wins over the beta in the version text.
    EXPECT_EQ(loader_of({loader("0.18.0-beta.2", true)}, Choice::Stable), "0.18.0-beta.2");
    EXPECT_EQ(loader_of({}, Choice::Stable), "none");
}

}  // namespace
}  // namespace qls::fabric

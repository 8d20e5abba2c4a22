// Feeds arbitrary bytes to the readers of the meta services' lists (game versions, loader
// versions, intermediaries, the loaders of a game version): a list that reads writes back to
// one that reads back equal, and choosing from it takes an entry of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fabric/choose.hpp"
#include "fabric/records.hpp"
#include "json/json.hpp"

namespace {

namespace fabric = qls::fabric;
namespace json = qls::json;

template <class T>
const std::vector<T>* read_back(std::string_view doc, std::vector<T>& list) {
    auto read = json::from_text<std::vector<T>>(doc);
    if (!read) return nullptr;
    list = std::move(*read);
    auto written = json::to_string(list);
    if (!written) std::abort();
    auto back = json::from_text<std::vector<T>>(*written);
    if (!back || !(*back == list)) std::abort();
    return &list;
}

template <class T>
bool holds(const std::vector<T>& list, const T* entry) {
    return entry == nullptr || (entry >= list.data() && entry < list.data() + list.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    const fabric::Choice choices[] = {fabric::Choice::Stable, fabric::Choice::Unstable};

    std::vector<fabric::Game> games;
    if (read_back(doc, games))
        for (auto c : choices)
            if (!holds(games, fabric::choose_game(games, c))) std::abort();

    std::vector<fabric::Loader> loaders;
    if (read_back(doc, loaders))
        for (auto c : choices)
            if (!holds(loaders, fabric::choose_loader(loaders, c))) std::abort();

    std::vector<fabric::Intermediary> intermediaries;
    (void)read_back(doc, intermediaries);

    std::vector<fabric::GameLoader> game_loaders;
    if (read_back(doc, game_loaders))
        for (const auto& entry : game_loaders) (void)fabric::is_stable(entry.loader);
    return 0;
}

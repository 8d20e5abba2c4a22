// The looks at one install: a look after a wait passes on only what the look before it did
// not report, while the events that hand values back always reach the handler.
#include "forge/repeated_look.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace qls::forge {
namespace {

struct Tags final : Handler {
    std::vector<std::size_t> seen;
    void on_event(const Event& event) override { seen.push_back(event.index()); }
};

TEST(RepeatedLook, ALookAgainPassesOnlyWhatItDoesNotRepeat) {
    const base::FeatureSet features;
    const std::filesystem::path file = "versions/v/v.json";
    std::vector<base::LoadedLibrary> libraries;
    bool retry = false, cancel = false;
    const std::vector<std::filesystem::path> none;
    const std::function<Event()> events[] = {
        [&] { return Event(base::LoadedFeatures{features}); },        // 1
        [&] { return Event(base::LoadVersion{"v", file}); },          // 4
        [&] { return Event(base::NeedVersion{"v", file, retry}); },   // 5
        [&] { return Event(base::LoadedVersion{"v", file}); },        // 6
        [&] { return Event(base::FilterLibraries{libraries}); },      // 10
        [&] { return Event(base::LoadedLibraries{libraries}); },      // 11
        [&] { return Event(base::LoadedLibrariesFiles{none, none}); },  // 13
        [&] { return Event(base::DownloadResources{cancel}); },       // 27
    };
    const auto send = [&](LookEvents& looks, std::vector<std::size_t> picks) {
        for (std::size_t i : picks) looks.on_event(events[i]());
    };
    const struct {
        const char* what;
        std::vector<std::size_t> first, again, passed;
    } cases[] = {
        // The same steps, then further: the filters and the new steps only.
        {"same steps", {0, 1, 3, 4, 5}, {0, 1, 3, 4, 5, 6, 7}, {10, 13, 27}},
        // Gone its own way at its third event: everything from there, repeated kinds too.
        {"apart", {0, 1, 2}, {0, 1, 3, 4, 5, 0}, {6, 10, 11, 1}},
        {"shorter", {0, 1, 3, 4, 5}, {0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tags tags;
        LookEvents looks(tags);
        send(looks, c.first);
        ASSERT_EQ(tags.seen.size(), c.first.size());  // the first look is passed on whole
        tags.seen.clear();
        looks.look_again();
        send(looks, c.again);
        EXPECT_EQ(tags.seen, c.passed);
    }
}

}  // namespace
}  // namespace qls::forge

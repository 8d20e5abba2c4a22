/*
 * Sends events through a Handler and checks that what the handler writes reaches the sender's own
 * variables, and that events keep their fixed tag numbers.
 */
#include "base/event.hpp"

#include <gtest/gtest.h>

namespace qls::base {
namespace {

// A handler changes the mutable payloads; the installer reads them back after the call.
struct Filtering : Handler {
    // The event is const, yet its payload members refer to the sender's variables and can be
    // assigned. Other event types give a null pointer and are ignored.
    void on_event(const Event& e) override {
        if (auto* f = std::get_if<FilterFeatures>(&e)) f->features.insert("is_demo_user");
        if (auto* n = std::get_if<NeedVersion>(&e)) n->retry = true;
        if (auto* d = std::get_if<DownloadResources>(&e)) d->cancel = true;
    }
};

TEST(BaseEvent, TagsFollowTheEventTableAndMutablePayloadsReadBack) {
    FeatureSet features;
    bool retry = false, cancel = false;
    std::filesystem::path file = "versions/a/a.json";
    Filtering h;
    // Binds to the local set, which must outlive the event.
    Event e0 = FilterFeatures{features};
    Event e5 = NeedVersion{"a", file, retry};
    Event e27 = DownloadResources{cancel};
    h.on_event(e0);
    h.on_event(e5);
    h.on_event(e27);
    EXPECT_EQ(event_tag(e0), 0);
    EXPECT_EQ(event_tag(e5), 5);
    EXPECT_EQ(event_tag(e27), 27);
    EXPECT_EQ(event_tag(Event{WarnJvmUnsupportedDynamicCrt{}}), 23);
    EXPECT_EQ(features, FeatureSet{"is_demo_user"});
    EXPECT_TRUE(retry);
    EXPECT_TRUE(cancel);
}

}  // namespace
}  // namespace qls::base

// A folder that a run checked, swapped for a link to a folder outside the main directory while
// the run waits on a download: the run's later writes into that folder never land outside.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

using namespace std::chrono_literals;

class SwappedFolder : public WorldRun {
protected:
    void TearDown() override { world_->reset(); }

    int gate_waiting() const {
        const std::string stats = world_->control("/_ctl/stats");
        const std::string key = "\"gate_waiting\": ";
        const std::size_t at = stats.find(key);
        return at == std::string::npos ? -1 : std::stoi(stats.substr(at + key.size()));
    }
};

TEST_F(SwappedFolder, ALibraryFolderSwappedForALinkDuringTheRunIsRefused) {
    const std::string version = world_->value("QLS_WORLD_RELEASE");
    Result first = start({"start", "--dry", version});
    ASSERT_EQ(first.code, 0) << first.out;

    const fs::path folder = main_ / "libraries/org/qlsworld/core";
    const fs::path jar = folder / "1.0/core-1.0.jar";
    ASSERT_TRUE(fs::remove(jar));
    fs::path index;
    for (const auto& e : fs::directory_iterator(main_ / "assets/indexes")) index = e.path();
    ASSERT_FALSE(index.empty());
    fs::remove(index);
    const fs::path outside = scratch_ / "outside";
    fs::create_directories(outside);

    // The asset index is fetched after the libraries were checked and before they download.
    world_->faults(R"({"pattern": "*/)" + index.filename().string() + R"(", "gate": true})");
    auto l = launch({"start", "--dry", version});
    ASSERT_TRUE(wait_until([&] { return gate_waiting() >= 1 || !l->running(); })) << l->out();
    ASSERT_TRUE(l->running()) << l->out();
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);
    world_->control("/_ctl/gate/release");
    Result r = l->wait(60s);

    EXPECT_TRUE(fs::is_empty(outside)) << r.out;
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(records(r.out, "error_base"), std::vector<std::string>{jar.string()}) << r.out;
}

}  // namespace
}  // namespace qls::e2e

// With the world's server stopped after a first install, the same install runs again from
// the cached manifest and the files on disk.
#include <gtest/gtest.h>

#include <string>

#include "moj_world.hpp"

namespace qls::moj {
namespace {

TEST(MojOfflineInstall, SecondInstallNeedsNoServer) {
    qls::test::TestWorld world;
    world.set_env();
    test::Scratch scratch;

    Installer first = scratch.installer(Root::release());
    test::Recorder r1;
    auto installed = first.install(r1);
    ASSERT_TRUE(installed) << test::describe(installed.error());
    EXPECT_TRUE(r1.saw(27));

    world.stop();

    Installer second = scratch.installer(Root::release());
    test::Recorder r2;
    auto again = second.install(r2);
    ASSERT_TRUE(again) << test::describe(again.error());
    EXPECT_EQ(second.base.version, world.value("QLS_WORLD_RELEASE"));
    // Nothing to fetch: no version download, no batch.
    EXPECT_TRUE(r2.versions.empty());
    EXPECT_FALSE(r2.saw(27) || r2.saw(28));
    EXPECT_EQ(again->jvm_args, installed->jvm_args);
    EXPECT_EQ(again->game_args, installed->game_args);

    test::GameRun run = test::run_game(*again);
    EXPECT_EQ(run.status.code, 0) << run.out;
    EXPECT_TRUE(run.checks_ok()) << run.out;
}

}  // namespace
}  // namespace qls::moj

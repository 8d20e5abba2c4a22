// The logging configuration: the first "client" entry of the hierarchy, its file checked by
// size and SHA-1 whatever the strict switches say, queued when invalid, unsafe ids refused.
#include "base/logging_config.hpp"

#include <gtest/gtest.h>

#include "base/hierarchy.hpp"
#include "install_steps_support.hpp"
#include "json/sha1.hpp"

namespace qls::base {
namespace {

using Lines = std::vector<std::string>;

const std::string kAbc = "a9993e364706816aba3e25717850c26c9cd0d89d";  // SHA-1 of "abc"

struct AssetsLogging : ::testing::Test {
    test::ScratchDir dir;
    Installer installer = test::installer_in(dir.path());
    test::EventLog log;
    download::Batch batch;

    // The result has two layers: an error when the step fails, and an empty optional when it
    // succeeds without a logging entry. Tests therefore check the result first and then what it
    // holds.
    expected<std::optional<LoggingConfig>, Error> step(const std::string& root) {
        installer.version = root;
        test::EventLog quiet;
        auto hierarchy = load_hierarchy(installer, quiet);
        if (!hierarchy) {
            // Recorded here because a hierarchy that fails to load would otherwise look like the
            // refusal a test may be waiting for.
            ADD_FAILURE() << test::origin_of(hierarchy.error());
            return unexpected(std::move(hierarchy.error()));
        }
        return load_logging_config(installer, log, *hierarchy, batch);
    }
};

// The id serves as file name and as the end of the URL. Size 3 and the hash both describe the
// content `abc`, so a test controls validity by what it writes to disk.
std::string client_logging(const std::string& id) {
    return R"("logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","type":"log4j2-xml",
        "file":{"id":")" + id + R"(","url":"https://h/)" + id + R"(","size":3,"sha1":")" + kAbc + R"("}}})";
}

TEST_F(AssetsLogging, TheParentsEntryServesTheChild) {
    // The child has a `logging` member of its own but only with a `server` entry. The search must
    // go by the `client` entry, not stop at the first version that has any logging.
    test::write_version(installer, "child", R"("inheritsFrom":"parent","logging":{"server":{"argument":"x",
        "file":{"id":"server.xml","url":"https://h/s"}}})");
    test::write_version(installer, "parent", client_logging("client-1.12.xml"));
    auto config = step("child");
    ASSERT_TRUE(config) << test::origin_of(config.error());
    ASSERT_TRUE(*config);
    const auto file = installer.assets_dir / "log_configs" / "client-1.12.xml";
    EXPECT_EQ((*config)->argument, "-Dlog4j.configurationFile=${path}");
    EXPECT_EQ((*config)->file, file);
    EXPECT_EQ(log.lines, (Lines{"LoadLogger client-1.12.xml", "LoadedLogger client-1.12.xml"}));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.entries()[0].url, "https://h/client-1.12.xml");
    EXPECT_EQ(batch.entries()[0].file, file);
    EXPECT_EQ(batch.entries()[0].size, 3u);
    EXPECT_EQ(batch.entries()[0].sha1, json::parse_sha1_hex(kAbc));
}

TEST_F(AssetsLogging, TheFileIsAlwaysComparedBySha1) {
    test::write_version(installer, "v", client_logging("log.xml"));
    // `abd` has the right size of 3 bytes, so only comparing the hash can show that it is wrong.
    const auto file = test::write_file(installer.assets_dir / "log_configs" / "log.xml", "abd");
    ASSERT_TRUE(step("v"));
    EXPECT_EQ(batch.size(), 1u);  // the strict switches are off
    download::Batch fresh;
    test::write_file(file, "abc");
    // Swapped for an empty batch, since the entry queued by the first step would otherwise still
    // be counted.
    batch = std::move(fresh);
    ASSERT_TRUE(step("v"));
    EXPECT_TRUE(batch.empty());
}

TEST_F(AssetsLogging, NoEntryAndUnsafeIds) {
    test::write_version(installer, "v");
    // No entry is a success with an empty optional, not an error.
    auto none = step("v");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(log.lines, (Lines{"NoLogger"}));

    // An id has to be a plain file name: even `sub/log.xml`, which would stay below the folder, is
    // refused. The event comes first, so the log still names the id that was turned down.
    for (const std::string bad : {"../log.xml", "sub/log.xml", ".."}) {
        log.lines.clear();
        test::write_version(installer, "v", client_logging(bad));
        auto refused = step("v");
        ASSERT_FALSE(refused) << bad;
        EXPECT_TRUE(test::is_unsafe_path_error(refused.error(), bad)) << bad;
        EXPECT_EQ(log.lines, (Lines{"LoadLogger " + bad}));
    }
    // Neither the version without logging nor any refused id has queued a download.
    EXPECT_TRUE(batch.empty());
}

}  // namespace
}  // namespace qls::base

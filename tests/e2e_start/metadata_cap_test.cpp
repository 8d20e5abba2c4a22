// Documents read whole that a server makes endless or huge (the repository metadata, the
// version manifest, the runtime index): the real program stops at the cap of a document
// read whole, reports the body error and keeps nothing over the cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "start_support.hpp"

namespace qls::e2e {
namespace {

// Runs the real program against a local server whose documents either never end or are padded past
// the cap, and checks exit code, message, peak memory and cache. Endless replies come from a fault
// rule, while the huge one is written over the file the server reads. That file outlives a single
// test, so the fixture keeps its original text and puts it back in teardown.
constexpr std::uintmax_t kCap = 32u * 1024 * 1024;
const std::string kTooLarge = "larger than the 32 MiB a reply may have";

class MetadataCap : public WorldRun {
protected:
    void SetUp() override { world_->reset(); }
    void TearDown() override {
        world_->reset();
        if (saved_) {
            std::ofstream(served_file(), std::ios::binary | std::ios::trunc) << *saved_;
            saved_.reset();
        }
    }

    // The Forge repository's metadata document, as a path on the world's server.
    std::string metadata_path() const {
        std::string base = world_->value("QLS_FORGE_MAVEN_URL");
        base = base.substr(base.find('/', base.find("://") + 3));
        return base + "/net/minecraftforge/forge/maven-metadata.xml";
    }
    // The leading slash is dropped because joining an absolute path would replace the www
    // directory instead of extending it.
    fs::path served_file() const { return world_->www() / metadata_path().substr(1); }

    // Serves the document padded to `size` bytes; the original comes back after the test.
    void serve_padded(std::uintmax_t size) {
        // Call this once per test, since a second call would save the padded text as the original.
        // `size` must be at least the document's length, because the unsigned subtraction below
        // would wrap.
        const std::string original = slurp(served_file());
        saved_ = original;
        std::ofstream f(served_file(), std::ios::binary | std::ios::trunc);
        f << original;
        const std::string spaces(1 << 20, ' ');
        for (std::uintmax_t left = size - original.size(); left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, spaces.size()));
            f.write(spaces.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }

    // Gives 0 when no cache directory exists, so a run that stored nothing passes the cap check.
    std::uintmax_t largest_cached_file() const {
        std::uintmax_t largest = 0;
        const fs::path cache = scratch_ / "cache";
        if (!fs::exists(cache)) return 0;
        for (const auto& f : fs::recursive_directory_iterator(cache))
            if (f.is_regular_file()) largest = std::max(largest, f.file_size());
        return largest;
    }

    // Empty while the served file is untouched, which tells teardown to leave it alone.
    std::optional<std::string> saved_;
};

TEST_F(MetadataCap, AnEndlessOrHugeDocumentEndsTheRunWithTheBodyError) {
    struct Serve {
        const char* name;
        bool endless;
    };
    for (const Serve& s : {Serve{"endless", true}, Serve{"100 MB", false}}) {
        world_->reset();
        if (s.endless) world_->faults(R"({"path": ")" + metadata_path() + R"(", "endless": true})");
        else serve_padded(100'000'000);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"search", "-k", "forge"}, std::vector<std::string>{"start", "forge:27.1"}}) {
            SCOPED_TRACE(std::string(s.name) + ": " + command[0]);
            // Each command starts without a cache, so no earlier copy can answer for the server
            // and the size check sees this run's files only.
            fs::remove_all(scratch_ / "cache");
            Result r = start(command, {}, false);
            EXPECT_EQ(r.code, 1) << r.out << r.err;
            EXPECT_TRUE(has(r.out, kTooLarge)) << r.out;
            // The limit is 102400 KiB; the padded body alone is about 97656 KiB, so holding all of
            // it would leave under 5 MiB for the rest of the program.
            EXPECT_LT(r.peak_rss_kb, 100 * 1024);
            EXPECT_LE(largest_cached_file(), kCap);
        }
    }
}

TEST_F(MetadataCap, AnEndlessManifestOrRuntimeIndexEndsTheRunWithTheBodyError) {
    for (const char* document : {"/version_manifest_v2.json", "/java-runtime/*/all.json"}) {
        SCOPED_TRACE(document);
        world_->reset();
        // With a cached manifest the run could fall back to it and succeed.
        fs::remove_all(scratch_ / "cache");
        world_->faults(R"({"pattern": "*)" + std::string(document) + R"(", "endless": true})");
        Result r = start({"start", "--dry", "--jvm-policy", "mojang", world_->value("QLS_WORLD_RELEASE")}, {}, false);
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.out, kTooLarge)) << r.out;
        EXPECT_LT(r.peak_rss_kb, 100 * 1024);
        EXPECT_LE(largest_cached_file(), kCap);
    }
}

}  // namespace
}  // namespace qls::e2e

// The vendor Java runtime shared by several runs of the program on one main directory, and
// an installed runtime on a file system that no longer takes writes.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "start_support.hpp"
#include "support/prerequisite.hpp"

namespace qls::e2e {
namespace {

class RuntimeSharing : public WorldRun {
protected:
    std::vector<std::string> vendor_start(bool dry) const {
        std::vector<std::string> rest{"start"};
        if (dry) rest.push_back("--dry");
        rest.insert(rest.end(), {"--jvm-policy", "mojang", world_->value("QLS_WORLD_RELEASE")});
        return rest;
    }
};

// Three runs at once on one fresh main directory and cache, as a player's launchers do: each
// one's Java must start whatever the others write at the same time.
TEST_F(RuntimeSharing, ThreeRealStartsAtOnceOnOneFreshMainDirectoryAllRunTheGame) {
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(main_);
        fs::remove_all(scratch_ / "cache");
        std::vector<std::unique_ptr<Launch>> runs;
        for (int i = 0; i < 3; ++i) {
            const fs::path out = runs_ / std::to_string(i);
            fs::create_directories(out);
            runs.push_back(std::make_unique<Launch>(args(vendor_start(false)), env(), out));
            ASSERT_TRUE(runs.back()->started());
        }
        for (auto& run : runs) {
            const Result r = run->wait(std::chrono::seconds(60));
            EXPECT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_TRUE(has(r.out, "game: exit 0")) << r.out << r.err;
        }
        if (HasFailure()) break;
    }
}

// A bind mount of the main directory onto itself, made read-only; undone however the test ends.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const fs::path& dir) : dir_(dir) {
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = errno;
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) error_ = errno;
    }
    ~ReadOnlyMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    int error() const { return error_; }

private:
    fs::path dir_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(RuntimeSharing, AnInstalledRuntimeOnAReadOnlyFileSystemStarts) {
    const Result installed = start(vendor_start(true));
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;

    const ReadOnlyMount read_only(main_);
    if (read_only.error() != 0)
        QLS_SKIP_FOR(std::string("cannot mount the main directory read-only here: ") + std::strerror(read_only.error()));
    const Result r = start(vendor_start(true));
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

}  // namespace
}  // namespace qls::e2e

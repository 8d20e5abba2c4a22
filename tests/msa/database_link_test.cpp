// The account database named through symbolic links: every update changes the file the
// links lead to and keeps the links, and a removed account's tokens are left nowhere.
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "msa/database.hpp"
#include "platform/scratch.hpp"

namespace qls::msa {
namespace {

namespace fs = std::filesystem;
using platform::test::ScratchDir;

constexpr std::string_view A = "00000000-0000-0000-0000-00000000000a";
constexpr std::string_view B = "00000000-0000-0000-0000-00000000000b";

// Tokens unique to each account, so that a leftover copy can be searched for.
Account account(std::string_view id, std::string_view name) {
    Account a;
    a.app_id = "app";
    a.refresh_token = "refresh-of-" + std::string(name);
    a.access_token = "access-of-" + std::string(name);
    a.username = std::string(name);
    a.xuid = "X";
    a.uuid = *Uuid::parse(id);
    return a;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file under `dir` whose bytes hold `text`.
std::vector<fs::path> files_holding(const fs::path& dir, std::string_view text) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_symlink() && e.is_regular_file() && read(e.path()).find(text) != std::string::npos)
            out.push_back(e.path());
    return out;
}

mode_t mode_of(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> names(const Database& db) {
    std::vector<std::string> out;
    auto all = db.load();
    EXPECT_TRUE(all && *all);
    if (all && *all)
        for (const Account& a : **all) out.push_back(a.username);
    return out;
}

class LinkedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "main");
        fs::create_directories(dir_ / "elsewhere");
    }
    fs::path link() const { return dir_ / "main" / "quillstone_msa.json"; }
    fs::path target() const { return dir_ / "elsewhere" / "accounts.json"; }
    Database db() const { return Database(link()); }
    // `count` links from the database's name to the file: through hop1.json, hop2.json, ...
    std::vector<std::pair<fs::path, fs::path>> chain(int count) const {
        std::vector<std::pair<fs::path, fs::path>> links;
        fs::path at = link();
        for (int i = 1; i < count; ++i) {
            const std::string hop = "hop" + std::to_string(i) + ".json";
            links.emplace_back(at, hop);
            at = dir_ / "main" / hop;
        }
        links.emplace_back(at, target());
        return links;
    }
    // The database as `forget` finds it: two accounts in the linked file.
    void two_accounts() const {
        ASSERT_TRUE(Database(target()).store(account(A, "Alex")));
        ASSERT_TRUE(Database(target()).store(account(B, "Bea")));
    }

    ScratchDir dir_;
};

TEST_F(LinkedDatabase, ForgetRewritesTheTargetKeepsTheLinkAndLeavesNoToken) {
    two_accounts();
    // An absolute link, a relative one, a chain of two, and one of 40: the most the kernel
    // follows in one lookup.
    const std::vector<std::pair<std::string, std::vector<std::pair<fs::path, fs::path>>>> layouts = {
        {"absolute", {{link(), target()}}},
        {"relative", {{link(), "../elsewhere/accounts.json"}}},
        {"chain", {{link(), "hop.json"}, {dir_ / "main" / "hop.json", target()}}},
        {"chain of 40", chain(40)},
    };
    for (const auto& [name, links] : layouts) {
        SCOPED_TRACE(name);
        for (const auto& [at, to] : links) fs::create_symlink(to, at);
        ASSERT_TRUE(Database(target()).store(account(A, "Alex")));
        ASSERT_EQ(::chmod(target().c_str(), 0644), 0);

        auto removed = db().remove_from_username("Alex");
        ASSERT_TRUE(removed);
        ASSERT_TRUE(*removed);
        EXPECT_EQ((*removed)->refresh_token, "refresh-of-Alex");
        for (const auto& [at, to] : links) {
            EXPECT_TRUE(fs::is_symlink(at)) << at;
            EXPECT_EQ(fs::read_symlink(at), to);
        }
        EXPECT_EQ(names(Database(target())), std::vector<std::string>{"Bea"});
        EXPECT_EQ(mode_of(target()), 0600u);
        EXPECT_EQ(files_holding(dir_.path(), "refresh-of-Alex"), std::vector<fs::path>{});
        EXPECT_EQ(files_holding(dir_.path(), "access-of-Alex"), std::vector<fs::path>{});
        // No temporary is left in either directory.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "main"), fs::directory_iterator()),
                  static_cast<long>(links.size()));
        for (const auto& [at, to] : links) fs::remove(at);
    }
}

TEST_F(LinkedDatabase, StoreWritesThroughTheLink) {
    two_accounts();
    fs::create_symlink(target(), link());
    Account refreshed = account(B, "Bea");
    refreshed.access_token = "fresh";
    ASSERT_TRUE(db().store(refreshed));
    EXPECT_TRUE(fs::is_symlink(link()));
    auto got = Database(target()).load_from_uuid(*Uuid::parse(B));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->access_token, "fresh");
    EXPECT_EQ(names(Database(target())), (std::vector<std::string>{"Alex", "Bea"}));
    EXPECT_EQ(mode_of(target()), 0600u);
}

// One link more than the kernel follows: the update fails as opening the name would, and
// nothing is written at either end.
TEST_F(LinkedDatabase, AChainOfMoreThan40LinksIsRefused) {
    two_accounts();
    const std::string before = read(target());
    for (const auto& [at, to] : chain(41)) fs::create_symlink(to, at);
    auto removed = db().remove_from_username("Alex");
    ASSERT_FALSE(removed);
    EXPECT_FALSE(db().store(account(A, "Ann")));
    EXPECT_EQ(read(target()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "main"), fs::directory_iterator()), 41);
}

TEST_F(LinkedDatabase, ALinkToAMissingFileCreatesItsTargetOnStoreOnly) {
    fs::create_symlink(target(), link());
    auto none = db().remove_from_username("Alex");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(fs::exists(target()));
    ASSERT_TRUE(db().store(account(A, "Alex")));
    EXPECT_TRUE(fs::is_symlink(link()));
    EXPECT_EQ(names(Database(target())), std::vector<std::string>{"Alex"});
    EXPECT_EQ(mode_of(target()), 0600u);
}

// Runs `body` as a user that permissions apply to (root ignores them), in a child
// process; true when it succeeded.
bool unprivileged(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        // An exception must end the child too: let through, it would run the rest of the tests there.
        bool ok = false;
        try {
            ok = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "in the unprivileged child: %s\n", e.what());
        }
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A directory that may not be written but a file in it that may: the file is rewritten
// in place, still through the link.
TEST_F(LinkedDatabase, AReadOnlyDirectoryWithAWritableFileIsRewrittenInPlace) {
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    fs::permissions(dir_.path(), fs::perms::all);
    fs::permissions(shared, fs::perms::all);
    fs::permissions(dir_ / "main", fs::perms::all);
    const fs::path file = shared / "ro" / "accounts.json";
    const fs::path via = dir_ / "main" / "quillstone_msa.json";
    const bool ok = unprivileged([&] {
        fs::create_directory(shared / "ro");
        if (!Database(file).store(account(A, "Alex")) || !Database(file).store(account(B, "Bea"))) return false;
        if (::symlink(file.c_str(), via.c_str()) != 0) return false;
        ::chmod((shared / "ro").c_str(), 0500);
        auto removed = Database(via).remove_from_username("Alex");
        Account refreshed = account(B, "Bea");
        refreshed.access_token = "fresh";
        auto stored = Database(via).store(refreshed);
        ::chmod((shared / "ro").c_str(), 0700);
        return removed && *removed && stored;
    });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(fs::is_symlink(via));
    auto got = Database(file).load();
    ASSERT_TRUE(got && *got);
    ASSERT_EQ((*got)->size(), 1u);
    EXPECT_EQ((**got)[0].access_token, "fresh");
    EXPECT_EQ(files_holding(dir_.path(), "refresh-of-Alex"), std::vector<fs::path>{});
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared / "ro"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qls::msa

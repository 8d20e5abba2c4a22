// What stands at a name the program reads or downloads into, from outside: a FIFO where a
// document belongs, the .part files that killed runs left, and the order in which a download
// hands over an executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "start_support.hpp"
#include "support/prerequisite.hpp"

namespace qls::e2e {
namespace {

class FileKinds : public WorldRun {
protected:
    // The first library jar of an installed release, by name.
    fs::path some_library() const {
        std::vector<fs::path> jars;
        for (const auto& f : fs::recursive_directory_iterator(main_ / "libraries"))
            if (f.is_regular_file() && f.path().extension() == ".jar") jars.push_back(f.path());
        EXPECT_FALSE(jars.empty());
        std::sort(jars.begin(), jars.end());
        return jars.empty() ? fs::path() : jars.front();
    }
};

TEST_F(FileKinds, AFifoAtAVersionDocumentIsThatFilesErrorAndNothingWaits) {
    const std::string id = world_->value("QLS_WORLD_RELEASE");
    const fs::path doc = main_ / "versions" / id / (id + ".json");
    fs::create_directories(doc.parent_path());
    ASSERT_EQ(::mkfifo(doc.c_str(), 0644), 0);
    auto l = launch({"start", "--dry", id});
    Result r = l->wait(std::chrono::seconds(30));
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "not a regular file")) << r.out;
    EXPECT_TRUE(has(r.out, doc.string())) << r.out;
    EXPECT_TRUE(records(r.out, "launching").empty());
}

// .part files of one library that runs killed long ago left behind, executable or not, or
// folders at those names: none is anyone's download in flight, so the next start takes the
// first name, downloads the library and leaves none of them.
TEST_F(FileKinds, StalePartFilesOfALibraryNeverBlockItsDownloadAndAreAllRemoved) {
    const std::string id = world_->value("QLS_WORLD_RELEASE");
    ASSERT_EQ(start({"start", "--dry", id}).code, 0);
    const fs::path jar = some_library();
    ASSERT_FALSE(jar.empty());
    const std::string wanted = slurp(jar);
    for (const bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folders" : "files");
        ASSERT_TRUE(fs::remove(jar));
        for (int n = 0; n < 70; ++n) {
            const fs::path part = jar.string() + (n == 0 ? "" : "." + std::to_string(n)) + ".part";
            if (folders) {
                fs::create_directory(part);
            } else {
                std::ofstream(part) << "cut short";
                fs::permissions(part, n % 2 == 0 ? fs::perms(0755) : fs::perms(0644));
            }
        }
        Result r = start({"start", "--dry", id});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(slurp(jar), wanted);
        for (const auto& f : fs::directory_iterator(jar.parent_path()))
            EXPECT_NE(f.path().extension(), ".part") << f.path();
    }
}

// One syscall of a trace, with its thread and its place in the trace.
struct Call {
    std::size_t at;
    std::string thread, name, args, result;
};

// strace's lines, each call whole: a call another thread interrupted is joined to its end.
std::vector<Call> read_trace(const fs::path& file) {
    static const std::regex whole(R"(^(\d+) +(\w+)\((.*)\) += (.*)$)");
    static const std::regex begun(R"(^(\d+) +(\w+)\((.*) <unfinished \.\.\.>$)");
    static const std::regex ended(R"(^(\d+) +<\.\.\. (\w+) resumed>(.*)\) += (.*)$)");
    std::vector<Call> calls;
    std::map<std::string, std::string> pending;  // thread -> the arguments begun
    std::istringstream in(slurp(file));
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, whole)) {
            calls.push_back({calls.size(), m[1], m[2], m[3], m[4]});
        } else if (std::regex_match(line, m, begun)) {
            pending[m[1]] = m[3];
        } else if (std::regex_match(line, m, ended)) {
            calls.push_back({calls.size(), m[1], m[2], pending[m[1]] + m[3].str(), m[4]});
        }
    }
    return calls;
}

// The program run under strace: the calls that hand a downloaded file over.
class TracedRun : public WorldRun {
protected:
    std::vector<Call> traced(std::vector<std::string> rest) {
        const fs::path trace = scratch_ / "trace";
        fs::create_directories(runs_);
        const SpawnVectors spawn(args(std::move(rest)), env());
        std::vector<std::string> words{"strace", "-f", "-qq", "-o", trace.string(),
                                       "-e", "trace=openat,fchmod,flock,close,rename,renameat,renameat2"};
        for (char* const* a = spawn.argv(); *a != nullptr; ++a) words.emplace_back(*a);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const fs::path out = runs_ / "traced-stdout";
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_APPEND, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, "/usr/bin/strace", &fa, nullptr, argv.data(), spawn.envp());
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return {};
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(out);
        return read_trace(trace);
    }
};

// An executable of the vendor runtime takes its name with its mode set and its writing
// descriptor closed (a program started from that name at once finds it runnable, and not busy
// being written), while its download still holds the .part file's lock on a descriptor that
// only reads: the lock lasts through the rename, so another run never takes it for stale.
TEST_F(TracedRun, AnExecutableIsModedAndClosedBeforeItsRenameAndLockedThroughIt) {
    if (!fs::exists("/usr/bin/strace")) QLS_SKIP_FOR("strace is not installed");
    const auto calls = traced({"start", "--dry", "--jvm-policy", "mojang", world_->value("QLS_WORLD_RELEASE")});
    const std::regex rename_of_java(R"re(java\.part", \S+ "([^"]*/)?java"(, 0)?$)re");
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const Call& c) {
        return c.name.starts_with("rename") && c.result == "0" && std::regex_search(c.args, rename_of_java);
    });
    ASSERT_NE(renamed, calls.end()) << "no rename of bin/java.part";
    const auto same_thread_before = [&](auto match) {
        for (auto c = std::make_reverse_iterator(renamed); c != calls.rend(); ++c)
            if (c->thread == renamed->thread && match(*c)) return c->at;
        return std::string::npos;
    };
    // The writing descriptor: the last one of this thread given 0755 before the rename.
    std::string written;
    const std::size_t moded = same_thread_before([&](const Call& c) {
        if (c.name != "fchmod" || !c.args.ends_with(", 0755") || c.result != "0") return false;
        written = c.args.substr(0, c.args.find(','));
        return true;
    });
    ASSERT_NE(moded, std::string::npos) << "no fchmod 0755 before the rename";
    const std::size_t closed = same_thread_before([&](const Call& c) { return c.name == "close" && c.args == written; });
    EXPECT_NE(closed, std::string::npos) << "descriptor " << written << " still open at the rename";
    EXPECT_GT(closed, moded);
    // The lock: a read-only descriptor of the .part file, locked, and closed only after the rename.
    std::map<std::string, std::size_t> read_only;  // descriptor -> where it was opened
    bool held_through = false;
    for (const Call& c : calls) {
        if (c.name == "openat" && has(c.args, "java.part\"") && has(c.args, "O_RDONLY") && !c.result.starts_with("-"))
            read_only[c.result.substr(0, c.result.find(' '))] = c.at;
        if (c.name == "flock" && c.at < renamed->at && c.result == "0" && has(c.args, "LOCK_EX")) {
            const std::string fd = c.args.substr(0, c.args.find(','));
            if (!read_only.contains(fd)) continue;
            const auto later_close = std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(c.at), calls.end(),
                                                  [&](const Call& d) { return d.name == "close" && d.args == fd; });
            held_through = held_through || (later_close != calls.end() && later_close->at > renamed->at);
        }
    }
    EXPECT_TRUE(held_through) << "no read-only descriptor of java.part holds its lock through the rename";
}

}  // namespace
}  // namespace qls::e2e

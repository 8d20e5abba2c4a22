#include "base/jvm_select.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include "jvm_fake_java.hpp"
#include "platform/java_candidates.hpp"

namespace qls::base {
namespace {

using test::EventRecorder;
using test::fake_java;
using test::ScratchDir;
using test::write_script;
using Found = FoundJvmSystemVersion;

// Installed runtimes as a PATH value, a JAVA_HOME and a runtime folder inside `s`, so
// the machine's own Java never takes part.
SystemJvmSearch search_in(const ScratchDir& s, std::string path, std::string java_home = {}) {
    SystemJvmSearch search;
    // The lambda runs after search_in has returned, so it holds copies of the strings and of the
    // finished root path; references to the parameters would dangle by then.
    search.candidates = [path, java_home, root = s / "jvm"] {
        return platform::java_candidates(path, java_home, root);
    };
    return search;
}

// Counts the runs of a probe through lines appended to `log`.
std::filesystem::path counting_java(const std::filesystem::path& file, const std::filesystem::path& log,
                                    const std::string& version) {
    // The version goes to standard error, the only stream a probe reads, while the run is noted in
    // the log file, where it cannot disturb the answer.
    return write_script(file, "echo run >> '" + log.string() + "'\necho 'java version \"" + version +
                                  "\"' >&2");
}

// A file that does not exist counts as 0 lines, because getline fails at once on a stream that did
// not open.
std::size_t lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// The distance from 17 decides: 21 is 4 away, both 17s are 0 away, and 11 is too old to count. The
// expected events also fix the search order, which is PATH first, then JAVA_HOME, then the runtime
// folder.
TEST(FindJvmSystem, ChoosesTheNearestCompatibleMajorAndReportsEachAnswer) {
    ScratchDir s;
    auto j21 = fake_java(s / "p21/java", "21");
    auto home = fake_java(s / "home/bin/java", "17.0.2");
    auto j11 = fake_java(s / "jvm/a-11/bin/java", "11.0.20");
    write_script(s / "jvm/b-bad/bin/java", "exit 1");
    auto j17b = fake_java(s / "jvm/c-17/bin/java", "17.0.9");

    EventRecorder rec;
    auto got = find_jvm_system(rec, 17, search_in(s, (s / "p21").string(), (s / "home").string()));
    ASSERT_TRUE(got);
    // 17 beats 21; of the two 17s the earlier one stays.
    EXPECT_EQ(got->file, home);
    EXPECT_EQ(got->version, "17.0.2");
    EXPECT_TRUE(got->compatible);
    // The runtime that exits 1 sends nothing.
    std::vector<Found> want = {{j21, "21", true}, {home, "17.0.2", true}, {j11, "11.0.20", false},
                               {j17b, "17.0.9", true}};
    EXPECT_EQ(rec.found(), want);
    // found() keeps one event type only, so comparing the totals shows that the search alone sends
    // neither LoadJvm nor LoadedJvm.
    EXPECT_EQ(rec.events.size(), want.size());
}

TEST(FindJvmSystem, OldMajorsNeedTheirOwnRuntime) {
    ScratchDir s;
    fake_java(s / "a/java", "11");
    // The old numbering 1.8.0_292 counts as major 8. That makes the distance 0 and lets this
    // runtime win for 8, although 11 stands earlier in PATH.
    auto j8 = fake_java(s / "b/java", "1.8.0_292");
    EventRecorder rec;
    auto got = find_jvm_system(rec, 8, search_in(s, (s / "a").string() + ":" + (s / "b").string()));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->file, j8);
    EXPECT_EQ(got->major_distance, 0u);
    EXPECT_EQ(rec.found().size(), 2u);

    // For 17 both runtimes are too old, so nothing is returned, yet each of them is still
    // reported.
    EventRecorder none;
    EXPECT_FALSE(find_jvm_system(none, 17, search_in(s, (s / "a").string() + ":" + (s / "b").string())));
    EXPECT_EQ(none.found().size(), 2u);
}

TEST(FindJvmSystem, ProbesOneRuntimeOnceWhateverPathsLeadToIt) {
    ScratchDir s;
    auto log = s / "runs";
    auto real = counting_java(s / "jvm/jdk-17/bin/java", log, "17.0.2");
    // /usr/bin/java style: a link in a PATH directory, JAVA_HOME naming the same tree by
    // another link, and the same directory twice in PATH.
    std::filesystem::create_directories(s / "bin");
    // With these links the same executable is reachable as bin/java, bin/./java, home/bin/java and
    // jvm/jdk-17/bin/java. Comparing path text would take these for different runtimes.
    std::filesystem::create_symlink(real, s / "bin/java");
    std::filesystem::create_directory_symlink(s / "jvm/jdk-17", s / "home");
    std::string path = (s / "bin").string() + ":" + (s / "bin").string() + "/.";

    EventRecorder rec;
    auto got = find_jvm_system(rec, 17, search_in(s, path, (s / "home").string()));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->file, s / "bin/java");  // reported under the first path found
    // The log counts real runs, so it would also reveal a second probe whose event had been
    // dropped.
    EXPECT_EQ(lines(log), 1u);
    EXPECT_EQ(rec.found(), (std::vector<Found>{{s / "bin/java", "17.0.2", true}}));
}

// A vendor step that records its calls and answers as told.
struct FakeVendor {
    // "none" is a successful answer without a runtime, while "error" is a failed request; the
    // policies treat the two differently.
    enum class Answer { runtime, none, error };
    Answer answer = Answer::runtime;
    std::vector<std::string> calls;

    expected<std::optional<SelectedJvm>, std::string> operator()(std::string_view component) {
        calls.emplace_back(component);
        if (answer == Answer::error) return unexpected(std::string("index download failed"));
        if (answer == Answer::none) return std::optional<SelectedJvm>();
        SelectedJvm vendor;
        vendor.file = "/vendor/" + std::string(component) + "/bin/java";
        vendor.version = "17.0.8";
        vendor.compatible = true;
        vendor.links = std::vector<JvmLink>{{"/vendor/lib/x", "../y", {}}};
        return std::optional<SelectedJvm>(std::move(vendor));
    }
};

TEST(SelectJvm, EachPolicyAsksItsSourcesInOrder) {
    using A = FakeVendor::Answer;
    using K = JvmPolicy::Kind;
    enum class Want { system, vendor, not_found, error };
    struct Case {
        const char* name;
        JvmPolicy policy;
        bool component;     // the version names a vendor component
        bool system_found;  // an installed runtime fits
        A vendor;
        Want want;
        bool vendor_called;
        bool system_probed;
    };
    const Case cases[] = {
        {"system", JvmPolicy::System(), true, true, A::runtime, Want::system, false, true},
        {"system, none", JvmPolicy::System(), true, false, A::runtime, Want::not_found, false, true},
        {"mojang", JvmPolicy::Mojang(), true, true, A::runtime, Want::vendor, true, false},
        {"mojang, vendor has none", JvmPolicy::Mojang(), true, true, A::none, Want::not_found, true, false},
        {"mojang, no component", JvmPolicy::Mojang(), false, true, A::runtime, Want::not_found, false, false},
        {"system then mojang", JvmPolicy::SystemThenMojang(), true, true, A::runtime, Want::system, false, true},
        {"system then mojang, none installed", JvmPolicy::SystemThenMojang(), true, false, A::runtime,
         Want::vendor, true, true},
        {"system then mojang, neither", JvmPolicy::SystemThenMojang(), true, false, A::none,
         Want::not_found, true, true},
        {"system then mojang, no component", JvmPolicy::SystemThenMojang(), false, false, A::runtime,
         Want::not_found, false, true},
        {"system then mojang, vendor fails", JvmPolicy::SystemThenMojang(), true, false, A::error,
         Want::error, true, true},
        {"mojang then system", JvmPolicy::MojangThenSystem(), true, true, A::runtime, Want::vendor, true, false},
        {"mojang then system, vendor has none", JvmPolicy::MojangThenSystem(), true, true, A::none,
         Want::system, true, true},
        {"mojang then system, no component", JvmPolicy::MojangThenSystem(), false, true, A::runtime,
         Want::system, false, true},
        {"mojang then system, vendor fails", JvmPolicy::MojangThenSystem(), true, true, A::error,
         Want::error, true, false},
    };
    ASSERT_EQ(JvmPolicy().kind(), K::SystemThenMojang);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir s;
        auto installed = fake_java(s / "bin/java", c.system_found ? "17.0.2" : "11.0.2");
        RequiredJvm required{17, c.component ? std::optional<std::string>("java-runtime-gamma") : std::nullopt};
        FakeVendor vendor;
        vendor.answer = c.vendor;
        EventRecorder rec;

        auto got = select_jvm(required, c.policy, rec, vendor, search_in(s, (s / "bin").string()));

        EXPECT_EQ(vendor.calls, c.vendor_called ? std::vector<std::string>{"java-runtime-gamma"}
                                                : std::vector<std::string>{});
        EXPECT_EQ(rec.found().size(), c.system_probed ? 1u : 0u);
        ASSERT_FALSE(rec.events.empty());
        EXPECT_EQ(rec.events.front(), JvmEvent(LoadJvm{17}));
        switch (c.want) {
            case Want::system:
                ASSERT_TRUE(got);
                EXPECT_EQ(got->file, installed);
                EXPECT_FALSE(got->links);
                EXPECT_EQ(rec.events.back(), JvmEvent(LoadedJvm{installed, "17.0.2", true}));
                break;
            case Want::vendor:
                ASSERT_TRUE(got);
                EXPECT_EQ(got->file, "/vendor/java-runtime-gamma/bin/java");
                EXPECT_EQ(got->links, (std::vector<JvmLink>{{"/vendor/lib/x", "../y", {}}}));
                EXPECT_EQ(rec.events.back(),
                          JvmEvent(LoadedJvm{"/vendor/java-runtime-gamma/bin/java", "17.0.8", true}));
                break;
            case Want::not_found:
                ASSERT_FALSE(got);
                EXPECT_EQ(got.error(), (JvmSelectError<std::string>(JvmNotFound{17})));
                break;
            case Want::error:
                ASSERT_FALSE(got);
                EXPECT_EQ(got.error(), (JvmSelectError<std::string>("index download failed")));
                break;
        }
        if (!got) {
            EXPECT_FALSE(std::holds_alternative<LoadedJvm>(rec.events.back()));
        }
    }
}

// A fixed executable is accepted even when it is too old, exits with 3 or does not exist. The
// probe only fills in the version and the compatible flag, which stay empty and false when there
// is no usable answer.
TEST(SelectJvm, StaticUsesItsExecutableWhateverItAnswers) {
    ScratchDir s;
    FakeVendor vendor;
    struct Case {
        const char* name;
        std::filesystem::path file;
        LoadedJvm want;
    };
    auto j11 = fake_java(s / "a/java", "11.0.2");
    auto j17 = fake_java(s / "b/java", "17.0.2");
    auto silent = write_script(s / "c/java", "exit 3");
    const Case cases[] = {
        {"incompatible", j11, {j11, "11.0.2", false}},
        {"compatible", j17, {j17, "17.0.2", true}},
        {"fails", silent, {silent, std::nullopt, false}},
        {"missing", s / "missing/java", {s / "missing/java", std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecorder rec;
        // An installed runtime that would fit is never searched for.
        auto got = select_jvm(RequiredJvm{17, "java-runtime-gamma"}, JvmPolicy::Static(c.file), rec, vendor,
                              search_in(s, (s / "b").string()));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->file, c.file);
        EXPECT_EQ(got->version, c.want.version);
        EXPECT_FALSE(got->links);
        // Comparing the whole list also rules out found events, which a search would have sent for
        // the fitting runtime in b.
        EXPECT_EQ(rec.events, (std::vector<JvmEvent>{LoadJvm{17}, c.want}));
    }
    // One vendor serves all the cases, so this single check after the loop covers each of them.
    EXPECT_TRUE(vendor.calls.empty());
}

// The vendor answers none so that both defaults become visible: the error and LoadJvm carry major
// 8, and the recorded call carries the component jre-legacy. The Mojang policy does not search the
// system, which leaves LoadJvm as the only event.
TEST(SelectJvm, NoJavaVersionMeansJava8AndTheLegacyComponent) {
    ScratchDir s;
    FakeVendor vendor;
    vendor.answer = FakeVendor::Answer::none;
    EventRecorder rec;
    auto got = select_jvm(required_jvm(std::nullopt, std::nullopt), JvmPolicy::Mojang(), rec, vendor,
                          search_in(s, ""));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), (JvmSelectError<std::string>(JvmNotFound{8})));
    EXPECT_EQ(vendor.calls, std::vector<std::string>{"jre-legacy"});
    EXPECT_EQ(rec.events, std::vector<JvmEvent>{LoadJvm{8}});
}

}  // namespace
}  // namespace qls::base

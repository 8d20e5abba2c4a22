#include "base/jvm_mojang.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/jvm_links.hpp"
#include "download/handler.hpp"
#include "platform/child_process.hpp"
#include "platform/scratch.hpp"
#include "support/temp_path.hpp"
#include "support/world.hpp"

namespace qls::base {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view index_path = "v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// The event tags an install sent, download progress left out.
struct Recorder final : Handler {
    // Kept in sending order, because the tests compare the whole vector and so also catch an extra
    // or repeated event.
    std::vector<int> tags;
    void on_event(const Event& e) override {
        if (!std::holds_alternative<DownloadProgress>(e)) tags.push_back(event_tag(e));
    }
};

// Makes a JSON string literal of `s`, so that a whole JSON document can travel as the "body" value
// inside a fault, itself JSON. For example a"b becomes "a\"b". Quote, backslash and newline are
// the characters escaped; a body with another control character, such as a tab, would not give
// valid JSON.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            // The two-character escape already stands for the newline; falling through would add
            // the raw one as well.
            continue;
        }
        out += c;
    }
    return out + '"';
}

// Reads bytes unchanged, as the digest test needs. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A main directory and a cache folder of its own, so no test sees another's cached index.
class Scratch {
public:
    Scratch() {
        std::string tmpl = qls::test::temp_template("qls-jvm-test-XXXXXX");
        // mkdtemp writes the final name over the X's in place, so it needs the mutable buffer, and
        // `tmpl` holds the real path afterwards. A constructor cannot use the ASSERT macros, hence
        // the abort.
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir_ = tmpl;
        cache_.emplace("XDG_CACHE_HOME", (dir_ / "cache").string());
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        fs::remove_all(dir_, ec);
    }
    fs::path main() const { return dir_ / "main"; }
    // Each call gives a new installer over the same main directory, so a second install within one
    // test finds the files of the first.
    Installer installer() const {
        Installer i("");
        i.set_main_dir(main());
        return i;
    }

private:
    fs::path dir_;
    std::optional<platform::test::ScopedEnv> cache_;  // put back before the folder goes
};

class VendorJvm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = std::make_unique<test::TestWorld>();
        world_->set_env();
    }
    static void TearDownTestSuite() { world_.reset(); }
    // Faults set by one test would otherwise still answer the requests of the next.
    void SetUp() override { world_->reset(); }

    // Serves `body` in place of the runtime index (no validators, so nothing answers 304).
    static void serve_index(const std::string& body) {
        // index_path has no leading slash while the fault's path needs one, so it is added here.
        world_->faults(R"({"path": "/)" + std::string(index_path) + R"(", "no_validators": true, "body": )" +
                       json_string(body) + "}");
    }

    static std::unique_ptr<test::TestWorld> world_;
    Scratch scratch_;
};
std::unique_ptr<test::TestWorld> VendorJvm::world_;

// Renaming the platform's key keeps the index well formed but leaves nothing under "linux". That
// counts as an ordinary outcome: a successful result without a runtime, one event and an empty
// batch.
TEST_F(VendorJvm, AnIndexWithoutThisPlatformWarnsOnceAndFindsNone) {
    std::string index = world_->served(std::string(index_path));
    const std::string key = "\"linux\": {";
    // Without this check a missing key would make the replace below throw for a position of npos.
    ASSERT_NE(index.find(key), std::string::npos);
    index.replace(index.find(key), key.size(), "\"linux-arm64\": {");
    serve_index(index);

    Installer installer = scratch_.installer();
    Recorder events;
    download::Batch batch;
    std::vector<fs::path> executables;
    auto got = install_jvm_mojang(installer, events, "java-runtime-gamma", batch, executables);
    ASSERT_TRUE(got);
    // Two layers are tested: the outer result says whether the step failed, the inner one whether
    // it found a runtime.
    EXPECT_FALSE(*got);
    EXPECT_EQ(events.tags, std::vector<int>{24});
    EXPECT_TRUE(batch.empty());

    // The Java step under the vendor-only policy then finds nothing.
    installer.jvm_policy = JvmPolicy::Mojang();
    Recorder step;
    auto found = find_jvm(installer, step, RequiredJvm{17, "java-runtime-gamma"}, batch);
    ASSERT_FALSE(found);
    const auto* none = found.error().get_if<JvmNotFound>();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->major_version, 17u);
    // find_jvm sends 21 itself before it tries the vendor's runtimes; the 24 is the same event
    // that the direct call above sent alone.
    EXPECT_EQ(step.tags, (std::vector<int>{21, 24}));
}

// Covers a component that the index does not know and one that it lists with no variants. Both
// give 25 and an empty result, unlike the missing platform, which gives 24.
TEST_F(VendorJvm, AComponentMissingOrWithoutVariantsIsAMissingDistribution) {
    for (std::string_view component : {"no-such-runtime", "minecraft-java-exe"}) {
        Recorder events;
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(scratch_.installer(), events, component, batch, executables);
        ASSERT_TRUE(got) << component;
        EXPECT_FALSE(*got) << component;
        EXPECT_EQ(events.tags, std::vector<int>{25}) << component;
        // The lookup ends before any directory is made, so a component that cannot be had leaves
        // no trace.
        EXPECT_FALSE(fs::exists(scratch_.main() / "jvm")) << component;
    }
}

TEST_F(VendorJvm, LinksLeavingTheRuntimeAndUnsafeNamesAreRefused) {
    const std::string manifest_url = world_->url("/evil/manifest.json");
    // The value of one component in the index: an array with a single variant. Its manifest has a
    // URL but no size or digest, so the same index can stand in front of a different file list in
    // each case.
    auto variant = [&](std::string_view name) {
        return R"([{"availability": {"group": 1, "progress": 100}, "manifest": {"url": )" + json_string(manifest_url) +
               R"(}, "version": {"name": ")" + std::string(name) + R"(", "released": "2025-01-01T00:00:00Z"}}])";
    };
    serve_index(R"({"linux": {"evil": )" + variant("1") + R"(, "../evil": )" + variant("2") + "}}");
    struct Case {
        std::string component;
        std::string files;
        std::string origin;
    };
    // `origin` is the path the error has to name. For a link it is the link's directory joined
    // with the target: "bin/x" to "../../outside" gives "bin/../../outside", which goes from bin
    // to the runtime's root, then one level above it. The last case is refused for the component
    // name, though its file list is harmless.
    const Case cases[] = {
        {"evil", R"("bin": {"type": "directory"}, "bin/x": {"type": "link", "target": "../../outside"})",
         "bin/../../outside"},
        // Inside by its names, outside once the link "a/up" (to the root) is followed.
        {"evil", R"("a/up": {"type": "link", "target": ".."}, "a/up/y": {"type": "link", "target": "../etc"})",
         "a/up/../etc"},
        {"evil", R"("../x": {"type": "directory"})", "../x"},
        {"evil", R"("/abs": {"type": "directory"})", "/abs"},
        {"../evil", R"("bin": {"type": "directory"})", "../evil"},
    };
    for (const Case& c : cases) {
        world_->faults(R"({"path": "/evil/manifest.json", "no_validators": true, "body": )" +
                       json_string(R"({"files": {)" + c.files + "}}") + "}");
        Recorder events;
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(scratch_.installer(), events, c.component, batch, executables);
        ASSERT_FALSE(got) << c.files;
        const auto* internal = got.error().get_if<Internal>();
        ASSERT_TRUE(internal) << c.files;
        EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input) << c.files;
        EXPECT_EQ(internal->origin, c.origin);
        // A refusal must come before the link is made, not after.
        EXPECT_FALSE(fs::exists(scratch_.main() / "jvm" / "evil" / "bin" / "x"));
        EXPECT_FALSE(fs::exists(scratch_.main() / "x"));
        // The reset drops the index fault along with the file list fault, so the index has to be
        // served again for the next case.
        world_->reset();
        serve_index(R"({"linux": {"evil": )" + variant("1") + R"(, "../evil": )" + variant("2") + "}}");
        // The saved file list goes too, so the next case has to fetch its own. Removing a file
        // that does not exist is no error here.
        fs::remove(scratch_.main() / "jvm" / "evil.json");
    }
}

// Three file lists in a row for one runtime, each installed as the install sequence does
// (batch, modes, links): what the earlier lists left on disk counts for the later ones.
TEST_F(VendorJvm, LinksLeftOnDiskByEarlierListsCannotLeadOut) {
    const std::string manifest_url = world_->url("/evil/manifest.json");
    const std::string index = R"({"linux": {"evil": [{"availability": {"group": 1, "progress": 100}, "manifest": {"url": )" +
                              json_string(manifest_url) +
                              R"(}, "version": {"name": "1", "released": "2025-01-01T00:00:00Z"}}]}})";
    const std::string file_url = world_->url("/evil/file");
    const fs::path runtime = scratch_.main() / "jvm/evil";
    const fs::path outside = scratch_.main().parent_path() / "outside";
    fs::create_directories(outside);
    // One run with `files` as the list; the error of the first step that failed.
    auto run = [&](const std::string& files) -> expected<void, Error> {
        world_->reset();
        serve_index(index);
        world_->faults(R"({"path": "/evil/file", "no_validators": true, "body": "#!/bin/sh\n"})");
        world_->faults(R"({"path": "/evil/manifest.json", "no_validators": true, "body": )" +
                       json_string(R"({"files": {)" + files + "}}") + "}");
        fs::remove(scratch_.main() / "jvm/evil.json");
        Recorder events;
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(scratch_.installer(), events, "evil", batch, executables);
        if (!got) return unexpected(std::move(got.error()));
        EXPECT_TRUE(*got);
        download::NullProgress quiet;
        auto ran = batch.download(quiet);
        EXPECT_TRUE(ran && ran->errors.empty());
        if (auto modes = apply_jvm_modes(runtime, executables); !modes) return modes;
        return hard_link_files((**got).links);
    };
    auto expect_unsafe = [&](const expected<void, Error>& got, const std::string& origin) {
        ASSERT_FALSE(got) << origin;
        const auto* internal = got.error().get_if<Internal>();
        ASSERT_TRUE(internal) << origin;
        EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input) << internal->origin;
        EXPECT_EQ(internal->origin, origin);
    };

    // Run 1: links to "." at three depths; each stays inside.
    auto first = run(R"("s": {"type": "link", "target": "."}, "d": {"type": "directory"},
                        "d/s": {"type": "link", "target": "."}, "d/d": {"type": "directory"},
                        "d/d/s": {"type": "link", "target": "."})");
    ASSERT_TRUE(first) << first.error().get_if<Internal>()->origin;
    EXPECT_EQ(fs::read_symlink(runtime / "d/d/s"), ".");

    // Run 2: inside as text, outside through the links of run 1.
    const std::string escape = "d/d/s/../s/../s/../../../outside";
    expect_unsafe(run(R"("c": {"type": "link", "target": ")" + escape + R"("})"), escape);
    EXPECT_FALSE(fs::is_symlink(runtime / "c"));

    // Run 3, with the link of run 2 made as an older install would have made it: nothing is
    // written, made or linked through it.
    fs::create_directory_symlink(escape, runtime / "c");
    const std::string raw = R"("downloads": {"raw": {"url": ")" + file_url + R"(", "size": 10}})";
    struct Case {
        std::string files;
        std::string origin;
    };
    const Case cases[] = {
        {R"("c/evil": {"type": "file", "executable": true, )" + raw + "}", "c/evil"},
        {R"("c/bin": {"type": "directory"})", "c/bin"},
        {R"("c/l": {"type": "link", "target": "x"})", "c/x"},  // the link's directory joined with its target
    };
    for (const Case& c : cases) expect_unsafe(run(c.files), c.origin);
    EXPECT_TRUE(fs::is_empty(outside));

    // In-tree links still lead where they point.
    auto inside = run(R"("d/s/s/bin/java": {"type": "file", "executable": true, )" + raw +
                      R"(}, "d/d/s/l": {"type": "link", "target": "../bin/java"})");
    ASSERT_TRUE(inside) << inside.error().get_if<Internal>()->origin;
    EXPECT_EQ(read_file(runtime / "d/d/l"), "#!/bin/sh\n");
    struct stat st {};
    ASSERT_EQ(::stat((runtime / "d/bin/java").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Folders of a checked list swapped for links to folders outside before the batch and the
// modes: the download and the mode go nowhere outside, and each is the unsafe-path error.
TEST_F(VendorJvm, FoldersSwappedForLinksAfterTheListWasCheckedAreRefused) {
    Installer installer = scratch_.installer();
    const fs::path runtime = installer.jvm_dir / "java-runtime-gamma";
    const fs::path outside = scratch_.main().parent_path() / "outside";
    fs::create_directories(outside);
    Recorder events;
    download::NullProgress quiet;
    auto install = [&](download::Batch& batch, std::vector<fs::path>& executables) {
        auto got = install_jvm_mojang(installer, events, "java-runtime-gamma", batch, executables);
        ASSERT_TRUE(got && *got);
    };
    {
        download::Batch batch;
        std::vector<fs::path> executables;
        install(batch, executables);
        auto ran = batch.download(quiet);
        ASSERT_TRUE(ran && ran->errors.empty());
    }
    // bin/java kept but lacking its mode, lib/amd64/libjsig.so to download again.
    fs::permissions(runtime / "bin/java", fs::perms(0644));
    fs::remove(runtime / "lib/amd64/libjsig.so");
    download::Batch batch;
    std::vector<fs::path> executables;
    install(batch, executables);
    ASSERT_FALSE(executables.empty());
    ASSERT_EQ(executables.front(), runtime / "bin/java");
    ASSERT_EQ(batch.size(), 1u);
    for (const char* folder : {"bin", "lib/amd64"}) {
        const fs::path moved = outside / fs::path(folder).filename();
        fs::rename(runtime / folder, moved);
        fs::create_directory_symlink(moved, runtime / folder);
    }

    auto ran = batch.download(quiet);
    ASSERT_TRUE(ran);
    ASSERT_EQ(ran->errors, std::vector<std::size_t>{0});
    const auto* failed = std::get<download::EntryError>(ran->entries[0]).kind.get_if<download::EntryErrorKind::Internal>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.io_kind(), IoKind::invalid_input);
    EXPECT_FALSE(fs::exists(outside / "amd64/libjsig.so"));

    auto modes = apply_jvm_modes(runtime, executables);
    ASSERT_FALSE(modes);
    const auto* internal = modes.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);
    EXPECT_EQ(internal->origin, "bin/java");
    EXPECT_EQ(fs::status(outside / "bin/java").permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(VendorJvm, AFailedIndexOrFileListDownloadIsADownloadErrorOfOneEntry) {
    // Cutting the server's own address off a full URL leaves the path as faults match it; the star
    // then covers the file list of whichever runtime is asked for.
    const std::string list_path = world_->url("/v1/packages/").substr(world_->url().size()) + "*";
    for (const std::string& path : {"/" + std::string(index_path), list_path}) {
        world_->reset();
        world_->faults(R"({"pattern": ")" + path + R"(", "status": 500})");
        Recorder events;
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(scratch_.installer(), events, "java-runtime-alpha", batch, executables);
        ASSERT_FALSE(got) << path;
        const auto* failed = got.error().get_if<Download>();
        ASSERT_TRUE(failed) << path;
        // Index and file list are each fetched as a batch of one, so the failing entry is number 0
        // in both rounds. The caller's batch is a different one and stays empty.
        EXPECT_EQ(failed->batch.errors, std::vector<std::size_t>{0}) << path;
        EXPECT_TRUE(batch.empty());
    }
}

TEST_F(VendorJvm, TheFileListAndFilesAreCheckedAgainstTheirDigests) {
    Installer installer = scratch_.installer();
    const fs::path runtime = installer.jvm_dir / "jre-legacy";
    const fs::path list = installer.jvm_dir / "jre-legacy.json";
    Recorder events;
    {
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(installer, events, "jre-legacy", batch, executables);
        ASSERT_TRUE(got && *got);
        download::NullProgress quiet;
        auto ran = batch.download(quiet);
        ASSERT_TRUE(ran);
        ASSERT_TRUE(ran->errors.empty());
    }
    // Kept as the reference for the repair below. The damaged copy has a space for its last byte,
    // so its length is unchanged and only the digest gives it away.
    const std::string good_list = read_file(list);
    // A file list that differs from the index is fetched again, strict check or not; a
    // runtime file of the right size but wrong content is queued only under the strict check.
    std::ofstream(list, std::ios::binary) << good_list.substr(0, good_list.size() - 1) << ' ';
    std::string jar = read_file(runtime / "lib/rt.jar");
    // Flipping the lowest bit is certain to change the byte, whatever it was, and leaves the file
    // size alone.
    jar[0] = static_cast<char>(jar[0] ^ 1);
    std::ofstream(runtime / "lib/rt.jar", std::ios::binary) << jar;
    // The order matters little for the list, which the first round repairs, but the jar stays
    // damaged through both rounds because neither batch is run.
    for (bool strict : {false, true}) {
        installer.strict_jvm_check = strict;
        download::Batch batch;
        std::vector<fs::path> executables;
        auto got = install_jvm_mojang(installer, events, "jre-legacy", batch, executables);
        ASSERT_TRUE(got && *got);
        // The list is repaired by the install step itself, since it must be read to know which
        // files to queue.
        EXPECT_EQ(read_file(list), good_list);
        ASSERT_EQ(batch.size(), strict ? 1u : 0u);
        if (strict) {
            EXPECT_EQ(batch.entries()[0].file, runtime / "lib/rt.jar");
        }
    }
    EXPECT_TRUE(events.tags.empty());
}

// Runs in a world of its own: it stops the server half-way.
TEST(VendorJvmInstall, InstallsARuntimeThatStartsAndInstallsAgainOffline) {
    test::TestWorld world;
    world.set_env();
    Scratch scratch;
    Installer installer = scratch.installer();
    const fs::path runtime = installer.jvm_dir / "java-runtime-gamma";

    Recorder events;
    download::Batch batch;
    std::vector<fs::path> executables;
    auto got = install_jvm_mojang(installer, events, "java-runtime-gamma", batch, executables);
    ASSERT_TRUE(got) << (got.error().get_if<Internal>() ? got.error().get_if<Internal>()->origin : "not Internal");
    ASSERT_TRUE(*got);
    const SelectedJvm jvm = **got;
    EXPECT_EQ(jvm.file, runtime / "bin/java");
    EXPECT_EQ(jvm.version, "17.0.15");
    EXPECT_TRUE(jvm.compatible);
    ASSERT_TRUE(jvm.links);
    EXPECT_EQ(jvm.links->size(), 3u);
    EXPECT_EQ(batch.size(), 9u);
    EXPECT_TRUE(fs::is_directory(runtime / "man/ja_JP.UTF-8"));
    EXPECT_TRUE(fs::is_regular_file(installer.jvm_dir / "java-runtime-gamma.json"));
    // The two executables are downloaded with their mode; none is left for after the batch.
    EXPECT_TRUE(executables.empty());
    EXPECT_EQ(std::count_if(batch.entries().begin(), batch.entries().end(),
                            [](const download::Entry& e) { return e.executable; }),
              2);
    EXPECT_TRUE(events.tags.empty());

    // What the install sequence does after the batch: modes, then links.
    download::NullProgress quiet;
    auto ran = batch.download(quiet);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(ran->errors.empty());
    ASSERT_TRUE(apply_jvm_modes(runtime, executables));
    ASSERT_TRUE(hard_link_files(jvm.links));
    struct stat st {};
    ASSERT_EQ(::stat((runtime / "bin/java").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(fs::is_symlink(runtime / "man/ja"));
    EXPECT_TRUE(fs::is_directory(runtime / "man/ja"));
    EXPECT_TRUE(fs::is_symlink(runtime / "lib/amd64/server/libjsig.so"));
    EXPECT_EQ(fs::canonical(runtime / "lib/amd64/server/libjsig.so"), fs::canonical(runtime / "lib/amd64/libjsig.so"));
    EXPECT_EQ(fs::canonical(runtime / "bin/ControlPanel"), fs::canonical(runtime / "bin/jcontrol"));

    platform::Command java;
    java.program = jvm.file;
    java.args = {"-version"};
    auto run = platform::run_captured(java);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->status.success()) << run->err;
    EXPECT_NE(run->err.find("version \""), std::string::npos) << run->err;

    // With the server gone, the cached index and the files on disk still make the runtime,
    // and nothing is queued.
    world.stop();
    installer.jvm_policy = JvmPolicy::Mojang();
    Recorder offline;
    download::Batch again;
    auto found = find_jvm(installer, offline, RequiredJvm{17, "java-runtime-gamma"}, again);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->jvm, jvm);
    // Kept files: their mode is checked where they lie.
    EXPECT_EQ(found->executables.size(), 2u);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(offline.tags, (std::vector<int>{21, 26}));
}

}  // namespace
}  // namespace qls::base

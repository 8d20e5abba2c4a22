/*
 * Sends base events to an InternalHandler and checks three outcomes: what it passes on to the
 * caller's Handler, what it changes in place, and which error it stores. The fixture owns the
 * options, the recorder and the root parent string that the handlers are built over, so a test
 * sets the options, calls make(), sends events and then reads the recorder, the disk and error().
 * Some events refer to locals of the test, such as a retry flag or a feature set, and the
 * handler's answer comes back through them.
 */
#include "moj/internal_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/scratch.hpp"
#include "support/test_server.hpp"

namespace qls::moj {
namespace {

namespace fs = std::filesystem;

// Tags of what reached the caller, with the versions of events 31-33 and the library list
// as event 10 carried it.
struct Recorder final : Handler {
    std::vector<int> tags;
    std::vector<std::string> versions;
    std::vector<std::string> libraries;
    void on_event(const Event& e) override {
        // Progress events are left out so that the exact tag lists below hold however many of them
        // a download reports.
        if (std::holds_alternative<base::DownloadProgress>(e)) return;
        tags.push_back(event_tag(e));
        // The three version events share one list, so a successful fetch leaves {"1.0", "1.0"}:
        // one entry from event 32 and one from event 33.
        if (const auto* v = std::get_if<InvalidatedVersion>(&e)) versions.emplace_back(v->version);
        if (const auto* v = std::get_if<FetchVersion>(&e)) versions.emplace_back(v->version);
        if (const auto* v = std::get_if<FetchedVersion>(&e)) versions.emplace_back(v->version);
        if (const auto* f = std::get_if<base::FilterLibraries>(&e))
            for (const auto& l : f->libraries) libraries.push_back(l.gav.text());
    }
};

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of crashing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the handler under test looks at it.
    std::ofstream(p, std::ios::binary) << text;
}

// Only the length of the text is used. The SHA-1 stays unset, so the size is all a file can be
// checked against.
MojangManifestVersion listed(std::string id, std::string url, std::string_view text) {
    MojangManifestVersion v;
    v.id = std::move(id);
    v.download.url = std::move(url);
    v.download.size = static_cast<std::uint32_t>(text.size());
    return v;
}

class InternalHandlerTest : public ::testing::Test {
protected:
    // A handler over the options with a manifest listing "1.0" (the size of `doc_`, no
    // SHA-1) or none.
    InternalHandler make(bool with_manifest = true) {
        // Left null, the handler starts without a manifest, and a LoadVersion that is not excluded
        // makes it request one.
        std::unique_ptr<MojangManifest> m;
        if (with_manifest) {
            m = std::make_unique<MojangManifest>();
            // The URL and the document are read at the time of the call, so a test that serves the
            // version itself must change url_10_ before calling make().
            m->versions.push_back(listed("1.0", url_10_, doc_));
        }
        return InternalHandler(recorder_, options_, root_parent_, std::move(m));
    }

    // Declared first because the cache variable and file_ below are initialised from it; moving it
    // down would use it before it is constructed.
    platform::test::ScratchDir dir_;
    // Keeps the cache inside the scratch directory. Otherwise a manifest already cached on the
    // machine could answer the request that is meant to fail.
    platform::test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    // Nothing listens there: a manifest request fails at once.
    platform::test::ScopedEnv meta_{"QLS_META_URL", std::string("http://127.0.0.1:1")};
    Installer options_{Root::name("1.0")};
    Recorder recorder_;
    std::string root_parent_;
    // Its 12 bytes become the listed size, so "{}" with 2 bytes serves as the wrong-size document.
    std::string doc_ = R"({"id":"1.0"})";
    std::string url_10_ = "http://127.0.0.1:1/1.0.json";
    fs::path file_ = dir_ / "versions/1.0/1.0.json";
};

TEST_F(InternalHandlerTest, FeaturesFollowTheOptions) {
    struct Case {
        bool demo;
        bool resolution;
        std::optional<QuickPlay> quick_play;
        base::FeatureSet expected;
    };
    // The Path form of quick play gives has_quick_plays_support, while the other forms each give a
    // feature of their own. The second case turns on all three options and so gains three
    // features.
    for (const Case& c : {
             Case{false, false, std::nullopt, {"kept"}},
             Case{true, true, QuickPlay{QuickPlay::Path{"p"}},
                  {"kept", "is_demo_user", "has_custom_resolution", "has_quick_plays_support"}},
             Case{false, false, QuickPlay{QuickPlay::Singleplayer{"w"}}, {"kept", "is_quick_play_singleplayer"}},
             Case{false, false, QuickPlay{QuickPlay::Multiplayer{"h", 1}}, {"kept", "is_quick_play_multiplayer"}},
             Case{false, true, QuickPlay{QuickPlay::Realms{"r"}},
                  {"kept", "has_custom_resolution", "is_quick_play_realms"}},
         }) {
        // Each option is assigned again in every round because options_ outlives the round and
        // would carry the previous case over.
        options_.demo = c.demo;
        options_.resolution.reset();
        if (c.resolution) options_.resolution = {{1, 2}};
        options_.quick_play = c.quick_play;
        InternalHandler h = make();
        // The entry already present shows that the handler adds to the caller's set and does not
        // replace it.
        base::FeatureSet features = {"kept"};
        h.on_event(base::FilterFeatures{features});
        EXPECT_EQ(features, c.expected);
    }
    // The recorder is not reset between rounds: five cases leave five events of tag 0, so the
    // filter event still reaches the caller after the handler has added its features.
    EXPECT_EQ(recorder_.tags, std::vector<int>(5, 0));
}

TEST_F(InternalHandlerTest, ForwardsOtherEventsWithTheirTagsAndKeepsTheRootParent) {
    InternalHandler h = make(false);
    // Ordered from the child to its parent; the handler writes the id of the last entry to
    // root_parent_.
    std::vector<base::HierarchyVersion> hierarchy(2);
    hierarchy[0].id = "child";
    hierarchy[1].id = "parent";
    bool retry = false;
    const fs::path file = "versions/unlisted/unlisted.json";
    h.on_event(base::LoadedHierarchy{hierarchy});
    h.on_event(base::LoadClient{});
    h.on_event(base::NeedVersion{"unlisted", file, retry});  // no manifest: passed on
    h.on_event(base::DownloadProgress{1, 2, 3, 4});
    h.on_event(base::BinariesExtracted{file});
    EXPECT_EQ(root_parent_, "parent");
    EXPECT_FALSE(retry);
    // Five events were sent but four tags are expected, since the recorder skips the progress
    // event.
    EXPECT_EQ(recorder_.tags, (std::vector<int>{3, 7, 5, 30}));
    EXPECT_FALSE(h.error());
}

TEST_F(InternalHandlerTest, ChecksListedVersionsAgainstTheManifest) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        std::vector<int> tags;
        bool kept;
    };
    // A file of the listed size stays. One of the wrong size is deleted and announced with event
    // 31, after which the load event still goes on, so the caller then finds the file missing. A
    // file that is absent from the start is no error at this point.
    for (const Case& c : {
             Case{"valid", doc_, {4}, true},
             Case{"wrong size", std::string("{}"), {31, 4}, false},
             Case{"missing", std::nullopt, {4}, false},
         }) {
        // Clears what the previous case left behind; removing a file that does not exist is not an
        // error for fs::remove.
        fs::remove(file_);
        if (c.content) write_file(file_, *c.content);
        recorder_ = Recorder{};
        InternalHandler h = make();
        h.on_event(base::LoadVersion{"1.0", file_});
        EXPECT_EQ(recorder_.tags, c.tags) << c.name;
        EXPECT_EQ(fs::exists(file_), c.kept) << c.name;
        EXPECT_FALSE(h.error()) << c.name;
    }
    // The recorder was renewed for the last case, so this looks at the missing file alone: nothing
    // is announced as invalidated when there was nothing to delete.
    EXPECT_EQ(recorder_.versions, std::vector<std::string>{});

    // Unlisted and excluded versions are not checked.
    const fs::path other = dir_ / "versions/9.9/9.9.json";
    // Both files hold 2 bytes. "9.9" has no entry to compare with, and "1.0" would fail its
    // 12-byte check if the exclusion below did not skip it.
    write_file(other, "{}");
    write_file(file_, "{}");
    options_.fetch_exclude = {FetchExclude::exact("1.0")};
    recorder_ = Recorder{};
    InternalHandler h = make();
    h.on_event(base::LoadVersion{"9.9", other});
    h.on_event(base::LoadVersion{"1.0", file_});
    EXPECT_EQ(recorder_.tags, (std::vector<int>{4, 4}));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(file_));
}

TEST_F(InternalHandlerTest, ManifestFailuresAndUndeletableFilesAreStored) {
    // Everything excluded: no manifest is asked for, so the unreachable host does no harm.
    options_.fetch_exclude = {FetchExclude::all()};
    {
        InternalHandler h = make(false);
        h.on_event(base::LoadVersion{"1.0", file_});
        EXPECT_FALSE(h.error());
        EXPECT_FALSE(h.manifest());
    }
    EXPECT_EQ(recorder_.tags, std::vector<int>{4});

    options_.fetch_exclude.clear();
    recorder_ = Recorder{};
    // With the exclusions gone and no manifest given, LoadVersion has to request one. The download
    // error is stored and the load event is held back, so no tag is recorded.
    InternalHandler h = make(false);
    h.on_event(base::LoadVersion{"1.0", file_});
    // An ASSERT is needed here because the next lines dereference the stored error.
    ASSERT_TRUE(h.error());
    ASSERT_TRUE(h.error()->get_if<base::Error>());
    EXPECT_TRUE(h.error()->get_if<base::Error>()->get_if<base::Download>());
    EXPECT_TRUE(recorder_.tags.empty());
    // Later events still go on.
    h.on_event(base::LoadClient{});
    EXPECT_EQ(recorder_.tags, std::vector<int>{7});

    // A directory in the file's place has the wrong size and cannot be unlinked.
    fs::create_directories(file_);
    recorder_ = Recorder{};
    InternalHandler d = make();
    // The size check fails first, then the removal. The stored error names the path as its origin,
    // and neither event 31 nor event 4 reaches the caller.
    d.on_event(base::LoadVersion{"1.0", file_});
    ASSERT_TRUE(d.error());
    const auto* base_error = d.error()->get_if<base::Error>();
    ASSERT_TRUE(base_error);
    const auto* internal = base_error->get_if<base::Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->origin, file_.string());
    EXPECT_TRUE(recorder_.tags.empty());
}

TEST_F(InternalHandlerTest, MissingListedVersionsAreFetched) {
    test::TestServer server;
    server.put("v/1.0.json", doc_);
    // Must come before make(), which copies this URL into the manifest entry.
    url_10_ = server.url("/v/1.0.json");
    {
        bool retry = false;
        InternalHandler h = make();
        h.on_event(base::NeedVersion{"1.0", file_, retry});
        EXPECT_FALSE(h.error());
        // The flag is the handler's answer to the sender of the event: true says the file has been
        // put in place and loading can be tried again.
        EXPECT_TRUE(retry);
        EXPECT_EQ(read_file(file_), doc_);
        // The fetch is announced before and after the download, and only then does the original
        // event go on.
        EXPECT_EQ(recorder_.tags, (std::vector<int>{32, 33, 5}));
        EXPECT_EQ(recorder_.versions, (std::vector<std::string>{"1.0", "1.0"}));
        // No file with the added .cache suffix may be left next to the document.
        EXPECT_FALSE(fs::exists(file_.string() + ".cache"));
    }

    // A body of another size than listed fails the download; the event is not passed on.
    fs::remove(file_);
    // One added space makes 13 bytes against the 12 listed.
    server.put("v/1.0.json", doc_ + " ");
    recorder_ = Recorder{};
    bool retry = false;
    InternalHandler h = make();
    h.on_event(base::NeedVersion{"1.0", file_, retry});
    EXPECT_FALSE(retry);
    // Event 32 was sent before the download began; its counterpart 33 and the original event 5 are
    // missing because the download failed.
    EXPECT_EQ(recorder_.tags, std::vector<int>{32});
    ASSERT_TRUE(h.error());
    const auto* base_error = h.error()->get_if<base::Error>();
    ASSERT_TRUE(base_error);
    const auto* failed = base_error->get_if<base::Download>();
    ASSERT_TRUE(failed);
    // The batch held a single entry, so the failed index is 0.
    EXPECT_EQ(failed->batch.errors, std::vector<std::size_t>{0});
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(InternalHandlerTest, LibraryFixesComeBeforeTheLibrariesGoOn) {
    platform::test::ScopedEnv central("QLS_MAVEN_CENTRAL_URL", std::string("http://central.test"));
    auto authlib = maven::Gav::parse("com.mojang:authlib:2.1.28");
    auto lwjgl = maven::Gav::parse("org.lwjgl:lwjgl:3.2.2");
    ASSERT_TRUE(authlib && lwjgl);
    // Neither entry has a path or a download, so anything the fixes need must come from the
    // coordinates.
    std::vector<base::LoadedLibrary> libs = {{*authlib, std::nullopt, std::nullopt, false},
                                             {*lwjgl, std::nullopt, std::nullopt, false}};
    options_.fix_lwjgl = "3.3.1";
    {
        InternalHandler h = make();
        h.on_event(base::FilterLibraries{libs});
        EXPECT_FALSE(h.error());
    }
    // A single event 38 comes before event 10, and the list carried by event 10 is already the
    // rewritten one, with the added natives entry at its end.
    EXPECT_EQ(recorder_.tags, (std::vector<int>{38, 10}));
    EXPECT_EQ(recorder_.libraries, (std::vector<std::string>{"com.mojang:authlib:2.2.30", "org.lwjgl:lwjgl:3.3.1",
                                                             "org.lwjgl:lwjgl:3.3.1:natives-linux"}));

    // Both switched off or absent: the list goes on as it came.
    options_.fix_broken_authlib = false;
    options_.fix_lwjgl.reset();
    std::vector<base::LoadedLibrary> plain = {{*authlib, std::nullopt, std::nullopt, false}};
    recorder_ = Recorder{};
    // The temporary handler lives until the end of the full expression, which is long enough for
    // the call.
    make().on_event(base::FilterLibraries{plain});
    EXPECT_EQ(recorder_.tags, std::vector<int>{10});
    EXPECT_EQ(recorder_.libraries, std::vector<std::string>{"com.mojang:authlib:2.1.28"});

    // A refused LWJGL version is stored and the list does not go on.
    options_.fix_lwjgl = "3.2.2";
    recorder_ = Recorder{};
    InternalHandler h = make();
    h.on_event(base::FilterLibraries{plain});
    ASSERT_TRUE(h.error());
    ASSERT_TRUE(h.error()->get_if<LwjglFixNotFound>());
    EXPECT_EQ(h.error()->get_if<LwjglFixNotFound>()->version, "3.2.2");
    EXPECT_TRUE(recorder_.tags.empty());
    // The refusal comes before any rewriting, so no natives entry has been appended to the
    // caller's list.
    EXPECT_EQ(plain.size(), 1u);
}

}  // namespace
}  // namespace qls::moj

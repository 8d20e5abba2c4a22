/*
 * Gives JSON documents to the readers of a runtime's manifest and of the runtime index, and names
 * and links to the checks on paths. The readers take a file descriptor, so a document is first put
 * in an anonymous file, which the caller closes after reading. Errors are compared by their
 * beginning, which is the path inside the document, followed in the manifest tests by the message
 * and the line. The link check gets names alone, with no tree on disk.
 */
#include "base/runtime_manifest.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_component.hpp"
#include "platform/bounded_child.hpp"

namespace qls::base {
namespace {

// The text in an anonymous file, at offset 0.
int text_fd(std::string_view text) {
    int fd = ::memfd_create("doc", MFD_CLOEXEC);
    // Writing leaves the offset at the end of the file. Without the seek back that follows, a
    // reader starting at the current offset would find an empty document. If the file could not be
    // created, the write on -1 fails and shows up here.
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
    // The caller owns the descriptor and has to close it.
    return fd;
}

// Closes the descriptor whether reading succeeded or not; the result has to stand without it.
expected<JvmManifest, json::JsonPathError> manifest(std::string_view text) {
    int fd = text_fd(text);
    auto m = read_jvm_manifest(fd);
    ::close(fd);
    return m;
}

// A member without enclosing braces, to be spliced into an entry before or after its `type`.
constexpr std::string_view raw = R"("downloads": {"raw": {"url": "http://h/f", "size": 3, "sha1": "0123456789abcdef0123456789abcdef01234567"}})";

TEST(RuntimeManifest, ReadsEachEntryKindByItsType) {
    // Unknown members are ignored, in the document and in entries. In lib/x the `type` comes after
    // the downloads, so the reader cannot rely on meeting it first.
    auto m = manifest(std::string(R"({"other": 1, "files": {
        "bin": {"type": "directory", "extra": true},
        "bin/java": {"type": "file", "executable": true, )") + std::string(raw) + R"(},
        "lib/x": {)" + std::string(raw) + R"(, "type": "file", "downloads": null},
        "man/ja": {"type": "link", "target": "ja_JP.UTF-8"}}})");
    // A repeated member inside one entry is a duplicate field, whatever the tag says.
    ASSERT_FALSE(m);
    // rfind with position 0 tests for a prefix and leaves the column open. The line is 4 because
    // lib/x stands on the fourth line of the text.
    EXPECT_EQ(m.error().text().rfind("files.lib/x: duplicate field `downloads` at line 4", 0), 0u) << m.error().text();

    m = manifest(std::string(R"({"files": {
        "bin": {"type": "directory", "extra": true},
        "bin/java": {"type": "file", "executable": true, )") + std::string(raw) + R"(},
        "lib/x": {)" + std::string(raw) + R"(, "type": "file"},
        "lib/x": {"type": "file", "downloads": {"raw": {"url": "http://h/later"}, "lzma": null}},
        "man/ja": {"type": "link", "target": "ja_JP.UTF-8"}}})");
    ASSERT_TRUE(m) << m.error().text();
    // Five entries are written, but the two for lib/x share a key and leave four.
    ASSERT_EQ(m->files.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<JvmManifestDirectory>(m->files.at("bin").kind));
    const auto& java = std::get<JvmManifestRegularFile>(m->files.at("bin/java").kind);
    EXPECT_TRUE(java.executable);
    EXPECT_EQ(java.downloads.raw.size, 3u);
    // The later entry of a repeated key wins; `executable` defaults to false.
    const auto& later = std::get<JvmManifestRegularFile>(m->files.at("lib/x").kind);
    // The later entry replaces the first one whole: nothing of the earlier download is merged into
    // it.
    EXPECT_EQ(later.downloads.raw.url, "http://h/later");
    EXPECT_FALSE(later.executable);
    // An explicit null reads the same as an absent member.
    EXPECT_FALSE(later.downloads.lzma);
    EXPECT_EQ(std::get<JvmManifestLink>(m->files.at("man/ja").kind).target, "ja_JP.UTF-8");
}

TEST(RuntimeManifest, AnEntryWithoutAKnownTypeOrItsMembersFailsAtItsPath) {
    struct Case {
        std::string_view entry;
        std::string_view error;
    };
    // Each error is the beginning of the message, without its position. The last case is an entry
    // that is no object at all.
    const Case cases[] = {
        {R"({"target": "x"})", "files.e: missing field `type`"},
        {R"({"type": "fifo"})", "files.e: unknown variant `fifo`, expected one of `directory`, `file`, `link`"},
        {R"({"type": 3})", "files.e: invalid type: expected variant identifier"},
        {R"({"type": "file"})", "files.e: missing field `downloads`"},
        {R"({"type": "file", "downloads": {}})", "files.e: missing field `raw`"},
        {R"({"type": "link"})", "files.e: missing field `target`"},
        {R"("file")", "files.e: invalid type: string \"file\", expected internally tagged enum JvmManifestFile"},
    };
    for (const Case& c : cases) {
        auto m = manifest(std::string(R"({"files": {"e": )") + std::string(c.entry) + "}}");
        ASSERT_FALSE(m) << c.entry;
        EXPECT_EQ(m.error().text().rfind(std::string(c.error) + " at line 1", 0), 0u) << m.error().text();
    }
}

TEST(RuntimeIndex, ReadsPlatformsComponentsAndVariants) {
    // The second variant gives only the address of its manifest, so size and digest may be absent.
    // A component without variants and a platform without components are valid too.
    constexpr std::string_view doc = R"({"linux": {"jre-legacy": [
        {"availability": {"group": 7, "progress": 100},
         "manifest": {"url": "http://h/m.json", "size": 12, "sha1": "0123456789abcdef0123456789abcdef01234567"},
         "version": {"name": "8u202", "released": "2020-11-17T19:26:25+00:00"}, "more": 1},
        {"availability": {"group": 8, "progress": 0}, "manifest": {"url": "u"},
         "version": {"name": "second", "released": "2021-01-01T00:00:00Z"}}],
        "empty": []}, "gamecore": {}})";
    int fd = text_fd(doc);
    auto index = read_jvm_meta_manifest(fd);
    ::close(fd);
    ASSERT_TRUE(index) << index.error().text();
    const auto& variants = index->at("linux").at("jre-legacy");
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].version.name, "8u202");
    EXPECT_EQ(variants[0].manifest.size, 12u);
    EXPECT_EQ(variants[0].availability.group, 7u);
    EXPECT_TRUE(index->at("linux").at("empty").empty());
    EXPECT_TRUE(index->at("gamecore").empty());
}

TEST(RuntimeIndex, AVariantMissingAMemberOrWithABadDateFails) {
    // In turn: a member left out, a progress of 256, which is one more than eight bits can hold, a
    // date that is no date, and a list where an object belongs.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"linux": {"c": [{"manifest": {"url": "u"}, "version": {"name": "n", "released": "2020-01-01T00:00:00Z"}}]}})",
         "linux.c[0]: missing field `availability`"},
        {R"({"linux": {"c": [{"availability": {"group": 1, "progress": 256}, "manifest": {"url": "u"}, "version": {"name": "n", "released": "2020-01-01T00:00:00Z"}}]}})",
         "linux.c[0].availability.progress"},
        {R"({"linux": {"c": [{"availability": {"group": 1, "progress": 2}, "manifest": {"url": "u"}, "version": {"name": "n", "released": "yesterday"}}]}})",
         "linux.c[0].version.released"},
        {R"({"linux": []})", "linux"},
    };
    for (const auto& [doc, path] : cases) {
        int fd = text_fd(doc);
        auto index = read_jvm_meta_manifest(fd);
        ::close(fd);
        ASSERT_FALSE(index) << doc;
        // Apart from the first case, only the path is compared, so the wording of the message may
        // change.
        EXPECT_EQ(index.error().text().rfind(std::string(path), 0), 0u) << index.error().text();
    }
}

TEST(PathComponent, OnlyOneNormalNameIsAComponent) {
    // Three dots are an ordinary name, unlike one or two. A backslash is refused even though Linux
    // allows it in names. The last name needs its explicit length, since a plain literal would end
    // at the NUL.
    const std::pair<std::string, bool> cases[] = {
        {"java-runtime-gamma", true}, {"jre-legacy", true}, {"...", true}, {"a.b", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false},
        {"/abs", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& [name, ok] : cases) {
        EXPECT_EQ(is_path_component(name), ok) << name;
        // The two functions must give the same answer for every name.
        EXPECT_EQ(check_path_component(name).has_value(), ok) << name;
    }
    auto refused = check_path_component("../x");
    ASSERT_FALSE(refused);
    const auto* internal = refused.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->origin, "../x");
    EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);
}

// `count` links in a row: n1 -> n2 -> ... -> n<count> -> file.
struct LinkChain {
    // For a count of 2 the names are n1, n2 and file, and the links n1 to n2 and n2 to file. All
    // names are added before the first link is made, because growing `names` afterwards would move
    // its strings and invalidate any view into them.
    explicit LinkChain(int count) {
        for (int i = 1; i <= count; ++i) names.push_back("n" + std::to_string(i));
        names.emplace_back("file");
        for (int i = 0; i < count; ++i) links.push_back({names[i], names[i + 1]});
    }
    std::vector<std::string> names;
    std::vector<TreeLink> links;
};

TEST(RuntimeLinkTargets, StayInsideTheTreeWhenFollowed) {
    struct Case {
        std::vector<TreeLink> links;
        bool inside;
    };
    // The kernel follows at most 40 links in one lookup, the first link itself included.
    const LinkChain forty(40), forty_one(41);
    // Targets start at the folder of their link: from lib/amd64/server, ../libjsig.so gives
    // lib/amd64/libjsig.so, while ".." from a link in the root already leaves the tree. Links on
    // the way count by where they lead: a/up is the root, so a/up/.. lies above it, though by its
    // names it would be `a`. In the other direction, `d` leads to a/b/c, and three steps up from
    // there end at the root, which is inside.
    const Case cases[] = {
        {{{"bin/ControlPanel", "jcontrol"}}, true},
        {{{"lib/amd64/server/libjsig.so", "../libjsig.so"}}, true},
        {{{"man/ja", "ja_JP.UTF-8"}}, true},
        {{{"a/b", ".."}}, true},                      // the root itself
        {{{"a/b", "./../c/./d"}}, true},
        {{{"x", ".."}}, false},
        {{{"a/b", "../../x"}}, false},
        {{{"a/b", "c/../../../x"}}, false},
        {{{"x", "/etc/passwd"}}, false},
        {{{"x", ""}}, false},
        {{{"x", std::string_view("a\0b", 3)}}, false},
        // Inside by its names, outside once the first link is followed.
        {{{"a/up", ".."}, {"e", "a/up/.."}}, false},
        {{{"a/up", ".."}, {"a/up/c/x", "../../.."}}, false},
        // A link through a link that stays inside.
        {{{"d", "a/b/c"}, {"e", "d/../../.."}}, true},
        // A loop never ends inside.
        {{{"p", "q"}, {"q", "p"}}, false},
        {forty.links, true},
        {forty_one.links, false},
    };
    // A check that follows a loop for ever fails here rather than hanging the program.
    platform::test::in_bounded_child(std::chrono::seconds(10), [&] {
        for (const Case& c : cases) {
            auto checked = check_link_targets(c.links);
            EXPECT_EQ(checked.has_value(), c.inside)
                << c.links.size() << " links, the last " << c.links.back().key << " -> " << c.links.back().target;
        }
    });
    // The origin joins the link's folder and its target without resolving the dots, so the message
    // shows the path as it was composed.
    const TreeLink out[] = {{"lib/x", "../../y"}};
    auto refused = check_link_targets(out);
    ASSERT_FALSE(refused);
    const auto* internal = refused.error().get_if<Internal>();
    ASSERT_TRUE(internal);
    EXPECT_EQ(internal->origin, "lib/../../y");
}

}  // namespace
}  // namespace qls::base

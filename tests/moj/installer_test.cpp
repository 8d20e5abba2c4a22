/*
 * Checks the installer's settings and events without running an installation. An Installer starts
 * from a root with default switches, and the offline setters then replace its identity, deriving
 * the name from the UUID or the UUID from the name where only one is given. The remaining tests
 * cover the quick play placeholders, the rules that exclude versions from fetching, and the
 * numeric tags of events. Many expected values are literals, so a change in derivation or
 * numbering shows up here.
 */
#include "moj/installer.hpp"
#include "moj/event.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qls::moj {
namespace {

// Fills in online credentials so that the offline tests can tell a field that was cleared from one
// that was empty all along.
Installer signed_in() {
    Installer i(Root::release());
    i.user_type = "msa";
    i.access_token = "token";
    i.xuid = "2535";
    i.client_id = "client";
    return i;
}

TEST(MojInstaller, NewInstallerHasTheDefaults) {
    Installer i(Root::name("1.21.4"));
    ASSERT_TRUE(i.root.get_if<Root::Name>());
    EXPECT_EQ(i.root.get_if<Root::Name>()->id, "1.21.4");
    // The requested name lives in the root, and the base version stays empty after construction.
    EXPECT_EQ(i.base.version, "");
    EXPECT_TRUE(i.uuid.is_nil());
    EXPECT_FALSE(i.identity_complete());
    EXPECT_TRUE(i.fetch_exclude.empty());
    EXPECT_FALSE(i.quick_play || i.resolution || i.fix_lwjgl);
    EXPECT_FALSE(i.demo || i.disable_multiplayer || i.disable_chat);
    // The legacy and authlib fixes are on from the start, while fix_lwjgl above is unset until a
    // caller chooses it.
    EXPECT_TRUE(i.fix_legacy_quick_play && i.fix_legacy_proxy && i.fix_legacy_merge_sort && i.fix_legacy_resolution &&
                i.fix_broken_authlib);
}

TEST(MojInstaller, OfflineNamesGiveTheirVersion3Uuid) {
    struct Case {
        std::string name;
        std::string username;
        std::string uuid;
    };
    // The first two UUIDs are fixed literals that pin the derivation itself. The third is computed
    // from the 16-byte name, which proves that the name is cut before it is hashed.
    for (const Case& c : {
             Case{"Notch", "Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
             Case{"Steve", "Steve", "5627dd98-e6be-3c21-b8a8-e92344183641"},
             // 20 bytes: the identity is that of the 16-byte name.
             Case{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", offline_uuid("ABCDEFGHIJKLMNOP").hyphenated()},
         }) {
        Installer i = signed_in();
        i.set_auth_offline_username(c.name);
        EXPECT_EQ(i.username, c.username);
        EXPECT_EQ(i.uuid.hyphenated(), c.uuid) << c.name;
        // In the hyphenated form, index 14 is the first digit of the third group (8 digits, a
        // hyphen, 4 digits, a hyphen). It holds the UUID version.
        EXPECT_EQ(i.uuid.hyphenated()[14], '3');
        EXPECT_EQ(i.user_type, "");
        EXPECT_EQ(i.access_token, "");
        EXPECT_EQ(i.xuid, "");
        // Going offline clears the user type, token and xuid but leaves the client id alone.
        EXPECT_EQ(i.client_id, "client");
        EXPECT_TRUE(i.identity_complete());
    }
}

TEST(MojInstaller, NamesAreCutOnACharacterBoundary) {
    // "é" is two bytes, "€" three, "😀" four; each case puts one across byte 16.
    struct Case {
        std::string name;
        std::string cut;
    };
    // The limit is 16 bytes, not characters, and the cut moves back to the start of a character
    // that would be split. Fourteen letters and "€" make 17 bytes: cutting at 16 would keep two of
    // its three bytes, so the result is the 14 letters. Four emoji fill the 16 bytes exactly and
    // the fifth is dropped.
    for (const Case& c : {
             Case{"abcdefghijklmn\xc3\xa9", "abcdefghijklmn\xc3\xa9"},                 // ends exactly at 16
             Case{"abcdefghijklmno\xc3\xa9", "abcdefghijklmno"},                     // bytes 15-16
             Case{"abcdefghijklmnop\xc3\xa9", "abcdefghijklmnop"},                     // starts at 16
             Case{"abcdefghijklmnopq", "abcdefghijklmnop"},
             Case{"abcdefghijklmn\xe2\x82\xac", "abcdefghijklmn"},                     // bytes 14-16
             Case{"abcdefghijklm\xf0\x9f\x98\x80xyz", "abcdefghijklm"},                // bytes 13-16
             Case{"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
                  "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
             Case{"", ""},
         }) {
        EXPECT_EQ(cut_username(c.name), c.cut) << c.name;
        Installer i(Root::release());
        // The name is cut even when the caller supplies the UUID. This unrelated UUID also shows
        // that the next call really replaces it with the one derived from the name.
        i.set_auth_offline(Uuid::md5_name("x"), c.name);
        EXPECT_EQ(i.username, c.cut);
        i.set_auth_offline_username(c.name);
        EXPECT_EQ(i.username, c.cut);
        EXPECT_EQ(i.uuid, offline_uuid(c.cut));
    }
}

TEST(MojInstaller, OfflineUuidGivesItsFirstEightDigitsAsName) {
    Installer i = signed_in();
    // The UUID for a host name has to be the same on each run, so it is compared with a literal.
    // Its first group then serves as the username.
    i.set_auth_offline_uuid(host_uuid("testhost"));
    EXPECT_EQ(i.uuid.hyphenated(), "74be9446-87ea-579e-b1a0-9746bc24a941");
    EXPECT_EQ(i.username, "74be9446");
    EXPECT_EQ(i.user_type, "");
    EXPECT_EQ(i.access_token, "");
    EXPECT_EQ(i.xuid, "");
    EXPECT_EQ(i.client_id, "client");

    Installer j = signed_in();
    // With both values given, neither is derived from the other, but the online credentials are
    // still cleared.
    j.set_auth_offline(i.uuid, "Alex");
    EXPECT_EQ(j.uuid, i.uuid);
    EXPECT_EQ(j.username, "Alex");
    EXPECT_EQ(j.access_token, "");
}

TEST(MojInstaller, QuickPlayKindsAndTheirPlaceholders) {
    // The three arrays run in parallel and their order is that of the kind numbers, 0 to 3. A new
    // kind needs an entry in each of them and a higher loop bound.
    const QuickPlay cases[] = {{QuickPlay::Path{"saves/a b"}}, {QuickPlay::Singleplayer{"World"}},
                               {QuickPlay::Multiplayer{"mc.example", 25565}}, {QuickPlay::Realms{"r-1"}}};
    const std::string_view names[] = {"quickPlayPath", "quickPlaySingleplayer", "quickPlayMultiplayer",
                                      "quickPlayRealms"};
    const std::string values[] = {"saves/a b", "World", "mc.example:25565", "r-1"};
    for (std::uint8_t k = 0; k < 4; ++k) {
        EXPECT_EQ(cases[k].kind(), k);
        EXPECT_EQ(cases[k].placeholder(), names[k]);
        EXPECT_EQ(cases[k].placeholder_value(), values[k]);
    }
}

TEST(MojInstaller, FetchExclusions) {
    // The pattern is anchored at the start only, so it accepts 1.20.1 and 1.21.4 with whatever
    // follows, but not b1.20. The exact rule compares the whole id, so rd-13221 does not match
    // rd-132211.
    auto re = Regex::compile("^1\\.2[01]");
    ASSERT_TRUE(re);
    const std::vector<FetchExclude> list = {FetchExclude::exact("rd-132211"), FetchExclude::regex(*re)};
    struct Case {
        const char* id;
        bool excluded;
    };
    for (const Case& c : {Case{"rd-132211", true}, Case{"rd-13221", false}, Case{"1.20.1", true},
                          Case{"1.21.4", true}, Case{"b1.20", false}, Case{"1.19", false}}) {
        EXPECT_EQ(is_fetch_excluded(list, c.id), c.excluded) << c.id;
        EXPECT_TRUE(is_fetch_excluded({FetchExclude::all()}, c.id));
    }
    // An empty list excludes nothing.
    EXPECT_FALSE(is_fetch_excluded({}, "1.0"));
}

TEST(MojEvent, BaseEventsKeepTheirTagsAndPayloads) {
    // The event refers to this variable and does not copy it, so the variable must outlive each
    // event built from it.
    bool retry = false;
    const std::filesystem::path file = "versions/x/x.json";
    base::Event e = base::NeedVersion{"x", file, retry};
    Event m = from_base(e);
    EXPECT_EQ(event_tag(m), 5);
    std::get<base::NeedVersion>(m).retry = true;
    EXPECT_TRUE(retry);  // the mutable payload still reaches the installer's flag
    // Tags are compared with plain numbers, so renumbering an event breaks the test. The base
    // events checked here have 5, 29 and 30, and those built directly as Event have 31, 35 and 40.
    EXPECT_EQ(event_tag(from_base(base::BinariesExtracted{file})), 30);
    EXPECT_EQ(event_tag(from_base(base::DownloadProgress{1, 2, 3, 4})), 29);
    EXPECT_EQ(event_tag(Event(InvalidatedVersion{"x"})), 31);
    EXPECT_EQ(event_tag(Event(FixedLegacyProxy{"h", 80})), 35);
    EXPECT_EQ(event_tag(Event(WarnUnsupportedResolution{})), 40);
}

}  // namespace
}  // namespace qls::moj

/*
 * Checks how complete_launch finishes a Game in place from the options of an Installer: it fills
 * in placeholders, appends arguments and reports fixes and warnings as events. The tests build the
 * options with offline() and the argument lists with game(), run the call, then compare both lists
 * and the recorded tags. The root parent id passed as second argument decides the proxy and merge
 * sort fixes. Quick play and resolution depend instead on whether the arguments contain their
 * placeholders.
 */
#include "moj/launch_completion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qls::moj {
namespace {

struct Recorder final : Handler {
    std::vector<int> tags;
    std::string proxy_host;
    // Stays -1 when no proxy event arrives, which no real port can equal.
    int proxy_port = -1;
    void on_event(const Event& e) override {
        tags.push_back(event_tag(e));
        if (const auto* p = std::get_if<FixedLegacyProxy>(&e)) {
            // Copied into a string of its own, so it can be compared after the event is gone.
            proxy_host = std::string(p->host);
            proxy_port = p->port;
        }
    }
};

using Args = std::vector<std::string>;

base::Game game(Args jvm, Args args) {
    base::Game g;
    g.main_class = "Main";
    g.jvm_args = std::move(jvm);
    g.game_args = std::move(args);
    return g;
}

// The root name "x" has no part in the legacy fixes, since those go by the id given to
// complete_launch. The offline user name leads to the same UUID on each run, so tests can compare
// it as fixed text.
Installer offline() {
    Installer i(Root::name("x"));
    i.set_auth_offline_username("Notch");
    return i;
}

TEST(LegacyFixes, ProxyPortAndMergeSortByRootParent) {
    struct Case {
        const char* id;
        int port;  // -1: no proxy
        bool merge_sort;
    };
    // Alpha and beta ids go by their beginning: "a1." alone is enough for port 11705, while "b1"
    // without the dot gets nothing. Two alpha versions have ports of their own. Release and
    // snapshot ids must match more closely: "1.0" has a proxy but "1.0.1" has none, and "13w16b"
    // is in while "13w16c" is out. In this table merge sort is needed just for the "a1." and "b1."
    // ids.
    for (const Case& c : {
             Case{"a1.0.16", 80, true}, Case{"a1.1.2_01", 11702, true}, Case{"a1.2.6", 11705, true},
             Case{"b1.7.3", 11705, true}, Case{"b1.8.1", 11705, true}, Case{"1.2.5", 11707, false},
             Case{"1.5.2", 11707, false}, Case{"1.0", 11707, false}, Case{"1.3", 11707, false},
             Case{"13w16a", 11707, false}, Case{"13w16b", 11707, false}, Case{"1.2", -1, false},
             Case{"1.6.4", -1, false}, Case{"c0.30_01c", -1, false}, Case{"13w16c", -1, false},
             Case{"1.0.1", -1, false}, Case{"a1.", 11705, true}, Case{"b1", -1, false}, Case{"", -1, false},
         }) {
        auto port = legacy_proxy_port(c.id);
        // The missing port is mapped to -1 so that one integer column can express both outcomes.
        EXPECT_EQ(port ? int(*port) : -1, c.port) << c.id;
        EXPECT_EQ(needs_legacy_merge_sort(c.id), c.merge_sort) << c.id;
    }
}

TEST(LegacyFixes, ProxyAndMergeSortArgumentsAndTheirSwitches) {
    Installer in = offline();
    Recorder r;
    base::Game g = game({"-Xmx1G"}, {"--x"});
    complete_launch(in, "b1.7.3", g, r);
    // The additions follow the arguments already there, proxy before merge sort, and the events 35
    // and 36 come in the same order.
    EXPECT_EQ(g.jvm_args, (Args{"-Xmx1G", "-Dhttp.proxyHost=betacraft.uk", "-Dhttp.proxyPort=11705",
                                "-Djava.util.Arrays.useLegacyMergeSort=true"}));
    EXPECT_EQ(g.game_args, Args{"--x"});
    EXPECT_EQ(r.tags, (std::vector<int>{35, 36}));
    EXPECT_EQ(r.proxy_host, "betacraft.uk");
    EXPECT_EQ(r.proxy_port, 11705);

    // With both switches off, the same id that needed the fixes above leaves the arguments
    // untouched and sends no event.
    in.fix_legacy_proxy = false;
    in.fix_legacy_merge_sort = false;
    Recorder off;
    base::Game h = game({"-Xmx1G"}, {});
    complete_launch(in, "b1.7.3", h, off);
    EXPECT_EQ(h.jvm_args, Args{"-Xmx1G"});
    EXPECT_TRUE(off.tags.empty());

    Recorder modern;
    in = offline();
    // The options were reset to their defaults, so here it is the id that keeps the fixes away and
    // not the switches.
    base::Game m = game({}, {});
    complete_launch(in, "1.6.4", m, modern);
    EXPECT_TRUE(m.jvm_args.empty());
    EXPECT_TRUE(modern.tags.empty());
}

TEST(IdentityPlaceholders, OfflineAndSignedIn) {
    // The last two entries cover the scanner's edges: an unknown name stays as written, and a "${"
    // that is never closed is kept as plain text after two adjacent replacements.
    const Args templ = {"--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--accessToken",
                        "${auth_access_token}", "--session", "${auth_session}", "--xuid", "${auth_xuid}",
                        "--userType", "${user_type}", "--userProperties", "${user_properties}", "--clientId",
                        "${clientid}", "${unknown_name}", "${auth_player_name}${auth_player_name}-${"};
    Installer in = offline();
    Recorder r;
    base::Game g = game({"-Dname=${auth_player_name}"}, templ);
    complete_launch(in, "1.20.1", g, r);
    EXPECT_EQ(g.jvm_args, Args{"-Dname=Notch"});
    // Without a sign-in the token, session, xuid, user type and client id become empty strings, so
    // each option keeps its value slot. The user properties become an empty JSON object.
    EXPECT_EQ(g.game_args,
              (Args{"--username", "Notch", "--uuid", "b5ada1cd280c868481ccb0364429d34a", "--accessToken", "",
                    "--session", "", "--xuid", "", "--userType", "", "--userProperties", "{}", "--clientId", "",
                    "${unknown_name}", "NotchNotch-${"}));
    EXPECT_TRUE(r.tags.empty());

    in.access_token = "tok";
    in.user_type = "msa";
    in.xuid = "2535";
    in.client_id = "cid";
    // The UUID is a separate field, so changing the name here leaves it as it was.
    in.username = "${auth_uuid}";  // a value is never scanned again
    base::Game s = game({}, templ);
    complete_launch(in, "1.20.1", s, r);
    // The session value is built from the token and the UUID as "token:tok:<uuid>"; it was empty
    // above because there was no token.
    EXPECT_EQ(s.game_args,
              (Args{"--username", "${auth_uuid}", "--uuid", "b5ada1cd280c868481ccb0364429d34a", "--accessToken", "tok",
                    "--session", "token:tok:b5ada1cd280c868481ccb0364429d34a", "--xuid", "2535", "--userType", "msa",
                    "--userProperties", "{}", "--clientId", "cid", "${unknown_name}", "${auth_uuid}${auth_uuid}-${"}));
}

TEST(QuickPlay, PlaceholderLegacyArgumentsOrWarning) {
    const QuickPlay multi{QuickPlay::Multiplayer{"mc.example", 25565}};
    const QuickPlay single{QuickPlay::Singleplayer{"World"}};
    struct Case {
        QuickPlay qp;
        bool has_placeholder;
        bool fix;
        Args game_args;
        std::vector<int> tags;
    };
    // A placeholder takes the value directly, whatever the switch says, and sends no event.
    // Without one, multiplayer with the fix on gets --server and --port and event 34. Singleplayer
    // has no such older form, so it gets warning 39 even with the fix on, as multiplayer does with
    // the fix off.
    for (const Case& c : {
             Case{multi, true, true, {"--quickPlayMultiplayer", "mc.example:25565"}, {}},
             Case{multi, false, true, {"--demo", "--server", "mc.example", "--port", "25565"}, {34}},
             Case{multi, false, false, {"--demo"}, {39}},
             Case{single, false, true, {"--demo"}, {39}},
             Case{single, true, false, {"--quickPlaySingleplayer", "World"}, {}},
         }) {
        Installer in = offline();
        in.quick_play = c.qp;
        in.fix_legacy_quick_play = c.fix;
        Recorder r;
        const std::string name(c.qp.placeholder());
        // The bare name serves twice: "quickPlayMultiplayer" gives the option
        // "--quickPlayMultiplayer" and its value "${quickPlayMultiplayer}".
        base::Game g = c.has_placeholder ? game({}, {"--" + name, "${" + name + "}"}) : game({}, {"--demo"});
        complete_launch(in, "1.20.1", g, r);
        EXPECT_EQ(g.game_args, c.game_args);
        EXPECT_EQ(r.tags, c.tags);
    }

    // Found in the JVM arguments counts as found too.
    Installer in = offline();
    in.quick_play = single;
    Recorder r;
    base::Game g = game({"-Dqp=${quickPlaySingleplayer}"}, {});
    complete_launch(in, "1.20.1", g, r);
    EXPECT_EQ(g.jvm_args, Args{"-Dqp=World"});
    EXPECT_TRUE(r.tags.empty());
}

TEST(Resolution, PlaceholdersLegacyArgumentsOrWarning) {
    struct Case {
        Args templ;
        bool fix;
        Args game_args;
        std::vector<int> tags;
    };
    // The same three outcomes as for quick play: placeholders are filled silently, otherwise
    // --width and --height are appended with event 37, or warning 40 is sent when the fix is off.
    for (const Case& c : {
             Case{{"--width", "${resolution_width}", "--height", "${resolution_height}"}, true,
                  {"--width", "854", "--height", "480"}, {}},
             Case{{"--demo"}, true, {"--demo", "--width", "854", "--height", "480"}, {37}},
             Case{{"--demo"}, false, {"--demo"}, {40}},
         }) {
        Installer in = offline();
        in.resolution = {854, 480};
        in.fix_legacy_resolution = c.fix;
        Recorder r;
        base::Game g = game({}, c.templ);
        complete_launch(in, "1.20.1", g, r);
        EXPECT_EQ(g.game_args, c.game_args);
        EXPECT_EQ(r.tags, c.tags);
    }
}

// Turns on everything at once to fix the order of the game arguments: quick play, then resolution,
// then the two disable switches. The switches send no event of their own.
TEST(DisableSwitches, ComeLastInOrder) {
    Installer in = offline();
    in.quick_play = QuickPlay{QuickPlay::Multiplayer{"h", 1}};
    in.resolution = {1, 2};
    in.disable_multiplayer = true;
    in.disable_chat = true;
    Recorder r;
    base::Game g = game({}, {"--a"});
    complete_launch(in, "a1.0.16", g, r);
    EXPECT_EQ(g.game_args, (Args{"--a", "--server", "h", "--port", "1", "--width", "1", "--height", "2",
                                 "--disableMultiplayer", "--disableChat"}));
    EXPECT_EQ(g.jvm_args, (Args{"-Dhttp.proxyHost=betacraft.uk", "-Dhttp.proxyPort=80",
                                "-Djava.util.Arrays.useLegacyMergeSort=true"}));
    // Tags follow the order of the steps across both lists, so the JVM fixes 35 and 36 fall
    // between quick play and resolution.
    EXPECT_EQ(r.tags, (std::vector<int>{34, 35, 36, 37}));
}

}  // namespace
}  // namespace qls::moj

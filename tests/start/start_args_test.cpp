// The start options as the Mojang installer receives them, and the identity choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "cmd/cli_fixture.hpp"
#include "start/start_command.hpp"

namespace qls::start {
namespace {

using cmd::testing::CliCapture;
using output::Mode;
namespace fs = std::filesystem;

// The result is dereferenced unchecked, so the text must be a valid UUID.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// With no options set, every directory hangs off the main one, all the fixes are on and the strict
// checks are off. Applying the defaults prints nothing.
TEST(StartArgs, DefaultsUseTheMainDirectoryForEverything) {
    CliCapture cap(Mode::Machine);
    moj::Installer inst(moj::Root::name("1.21"));
    // An assertion, because the values below mean nothing if applying the options stopped early.
    ASSERT_TRUE(apply_start_args(inst, cap.cli, parse::StartArgs{}));
    const base::Installer& b = inst.base;
    EXPECT_EQ(b.versions_dir, fs::path("main/versions"));
    EXPECT_EQ(b.assets_dir, fs::path("main/assets"));
    EXPECT_EQ(b.libraries_dir, fs::path("main/libraries"));
    EXPECT_EQ(b.jvm_dir, fs::path("main/jvm"));
    EXPECT_EQ(b.bin_dir, fs::path("main/bin"));
    EXPECT_EQ(b.mc_dir, fs::path("main"));
    EXPECT_EQ(b.jvm_policy, base::JvmPolicy::SystemThenMojang());
    EXPECT_FALSE(b.strict_assets_check || b.strict_libraries_check || b.strict_jvm_check);
    EXPECT_TRUE(inst.uuid.is_nil());  // install derives the identity
    EXPECT_TRUE(inst.username.empty());
    EXPECT_FALSE(inst.quick_play || inst.resolution || inst.fix_lwjgl);
    EXPECT_TRUE(inst.fix_legacy_quick_play && inst.fix_legacy_proxy && inst.fix_legacy_merge_sort &&
                inst.fix_legacy_resolution && inst.fix_broken_authlib);
    EXPECT_FALSE(inst.demo || inst.disable_chat || inst.disable_multiplayer);
    EXPECT_TRUE(inst.fetch_exclude.empty());
    EXPECT_EQ(cap.bytes(), "");
}

// Sets nearly every option away from its default, so an option that is not passed on leaves a
// visible default behind.
TEST(StartArgs, EveryOptionReachesTheInstaller) {
    CliCapture cap(Mode::Machine);
    parse::StartArgs a;
    a.mc_dir = "game";
    a.bin_dir = "natives";
    a.jvm = "/opt/java/bin/java";
    a.jvm_policy = parse::StartJvmPolicy::mojang;  // --jvm wins
    a.disable_multiplayer = a.disable_chat = a.demo = true;
    a.resolution = parse::Resolution{1280, 720};
    // These options are negative while the installer's fields are positive, so true here must
    // arrive as false there.
    a.no_fix_legacy_quick_play = a.no_fix_legacy_proxy = a.no_fix_legacy_merge_sort = true;
    a.no_fix_legacy_resolution = a.no_fix_broken_authlib = true;
    a.fix_lwjgl = "3.3.3";
    a.fetch_exclude = {"1.20.1", "1.19"};
    a.join_server = "play.example";
    moj::Installer inst(moj::Root::name("1.21"));
    ASSERT_TRUE(apply_start_args(inst, cap.cli, a));
    EXPECT_EQ(inst.base.mc_dir, fs::path("game"));
    EXPECT_EQ(inst.base.bin_dir, fs::path("natives"));
    EXPECT_EQ(inst.base.versions_dir, fs::path("main/versions"));  // --mc-dir moves only the game
    EXPECT_EQ(inst.base.jvm_policy, base::JvmPolicy::Static("/opt/java/bin/java"));
    EXPECT_TRUE(inst.demo && inst.disable_chat && inst.disable_multiplayer);
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(inst.resolution, (std::pair<std::uint16_t, std::uint16_t>(1280, 720)));
    EXPECT_FALSE(inst.fix_legacy_quick_play || inst.fix_legacy_proxy || inst.fix_legacy_merge_sort ||
                 inst.fix_legacy_resolution || inst.fix_broken_authlib);
    EXPECT_EQ(inst.fix_lwjgl, "3.3.3");
    ASSERT_EQ(inst.fetch_exclude.size(), 2u);
    // A plain version id becomes an exact exclusion, in the order given. std::get throws if the
    // entry holds another kind, which fails the test.
    EXPECT_EQ(std::get<moj::FetchExclude::Exact>(inst.fetch_exclude[0].value).id, "1.20.1");
    EXPECT_EQ(std::get<moj::FetchExclude::Exact>(inst.fetch_exclude[1].value).id, "1.19");
    ASSERT_TRUE(inst.quick_play);
    // Yields null when another kind of quick play was chosen, so the pointer is asserted before it
    // is used.
    const auto* mp = inst.quick_play->get_if<moj::QuickPlay::Multiplayer>();
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->host, "play.example");
    // The server was given without a port, so the game's default port is filled in.
    EXPECT_EQ(mp->port, 25565);
}

// Covers the choices that exclude one another, one value at a time: the four Java policies,
// excluding all versions, and the world and realm forms of quick play.
TEST(StartArgs, PoliciesExclusionsAndQuickPlayKinds) {
    CliCapture cap(Mode::Machine);
    using P = parse::StartJvmPolicy;
    const std::pair<P, base::JvmPolicy> policies[] = {{P::system, base::JvmPolicy::System()},
                                                      {P::mojang, base::JvmPolicy::Mojang()},
                                                      {P::system_then_mojang, base::JvmPolicy::SystemThenMojang()},
                                                      {P::mojang_then_system, base::JvmPolicy::MojangThenSystem()}};
    // Each policy gets a new installer, so a value left over from the round before cannot pass for
    // the expected one.
    for (const auto& [given, expected] : policies) {
        parse::StartArgs a;
        a.jvm_policy = given;
        moj::Installer inst(moj::Root::name("x"));
        ASSERT_TRUE(apply_start_args(inst, cap.cli, a));
        EXPECT_EQ(inst.base.jvm_policy, expected);
    }

    parse::StartArgs all;
    all.fetch_exclude_all = true;
    all.join_world = "My World";
    moj::Installer a(moj::Root::name("x"));
    ASSERT_TRUE(apply_start_args(a, cap.cli, all));
    // Excluding everything gives a single entry of its own kind, not an empty list, which would
    // mean that nothing is excluded.
    ASSERT_EQ(a.fetch_exclude.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<moj::FetchExclude::All>(a.fetch_exclude[0].value));
    ASSERT_TRUE(a.quick_play && a.quick_play->get_if<moj::QuickPlay::Singleplayer>());
    EXPECT_EQ(a.quick_play->get_if<moj::QuickPlay::Singleplayer>()->world, "My World");

    parse::StartArgs realms;
    realms.join_realms = "1234";
    moj::Installer r(moj::Root::name("x"));
    ASSERT_TRUE(apply_start_args(r, cap.cli, realms));
    ASSERT_TRUE(r.quick_play && r.quick_play->get_if<moj::QuickPlay::Realms>());
    EXPECT_EQ(r.quick_play->get_if<moj::QuickPlay::Realms>()->realm, "1234");
}

// Without auth the identity comes from the options alone, and whichever half is missing is derived
// from the other. No account is looked up and nothing is printed.
TEST(StartArgs, OfflineIdentities) {
    CliCapture cap(Mode::Machine);
    const Uuid id = uuid("0123456789abcdef0123456789abcdef");
    {
        parse::StartArgs a;
        // One byte over the 16 that are kept, so the last letter "q" is cut.
        a.username = "abcdefghijklmnopq";  // 17 bytes
        moj::Installer inst(moj::Root::name("x"));
        ASSERT_TRUE(apply_start_args(inst, cap.cli, a));
        EXPECT_EQ(inst.username, "abcdefghijklmnop");
        // The UUID is derived from the shortened name. Deriving it from the full 17 bytes would
        // give an identity that does not belong to the name in use.
        EXPECT_EQ(inst.uuid, moj::offline_uuid("abcdefghijklmnop"));
    }
    {
        parse::StartArgs a;
        a.uuid = id;
        moj::Installer inst(moj::Root::name("x"));
        ASSERT_TRUE(apply_start_args(inst, cap.cli, a));
        // With only a UUID given, its first eight hex digits serve as the name.
        EXPECT_EQ(inst.username, "01234567");
        EXPECT_EQ(inst.uuid, id);
    }
    {
        parse::StartArgs a;
        a.uuid = id;
        a.username = "Steve";
        moj::Installer inst(moj::Root::name("x"));
        ASSERT_TRUE(apply_start_args(inst, cap.cli, a));
        EXPECT_EQ(inst.username, "Steve");
        EXPECT_EQ(inst.uuid, id);
        // An offline identity leaves the token and user type empty, even when both halves are
        // given.
        EXPECT_TRUE(inst.access_token.empty() && inst.user_type.empty());
    }
    EXPECT_EQ(cap.bytes(), "");
}

// The identity is settled first, so a failed auth returns false with the installer untouched. With
// both a UUID and a name given, the UUID is used for the lookup and the name only causes a
// warning, printed before the error.
TEST(StartArgs, AuthStopsBeforeAnythingIsApplied) {
    struct Case {
        bool uuid, username;
        std::string machine;
    } cases[] = {
        {false, false, "error_missing_auth_uuid_or_username\n"},
        {false, true, "error_account_not_found\tSteve\n"},
        {true, true, "warn_username_ignored\nerror_account_not_found\t01234567-89ab-cdef-0123-456789abcdef\n"},
    };
    for (const Case& c : cases) {
        CliCapture cap(Mode::Machine);
        // A database file that does not exist acts as an empty store: the result is "account not
        // found", not a file error.
        cap.cli.msa_db_file = "/nonexistent-qls/quillstone_msa.json";
        parse::StartArgs a;
        a.auth = true;
        a.mc_dir = "game";
        if (c.uuid) a.uuid = uuid("0123456789abcdef0123456789abcdef");
        if (c.username) a.username = "Steve";
        moj::Installer inst(moj::Root::name("x"));
        EXPECT_FALSE(apply_start_args(inst, cap.cli, a));
        EXPECT_EQ(cap.bytes(), c.machine);
        // mc_dir was set in the options, so its absence here shows that the later steps never ran.
        EXPECT_NE(inst.base.mc_dir, fs::path("game"));
    }
    // The missing identity once more in human mode, where the message names the options to add, in
    // long and short form.
    CliCapture human(Mode::Human);
    parse::StartArgs a;
    a.auth = true;
    moj::Installer inst(moj::Root::name("x"));
    EXPECT_FALSE(apply_start_args(inst, human.cli, a));
    EXPECT_EQ(human.bytes(),
              "\r[ ERRO ] Missing '--uuid' (-i) or '--username' (-u), required when using '--auth' (-a)\n");
}

// The lookup fails by UUID or by username, with a different first line for each, and both are
// followed by the same two hints.
TEST(StartArgs, AuthWithAnAccountThatIsNotStoredSaysHowToAddOne) {
    struct Case {
        bool uuid;
        std::string first;
    } cases[] = {
        {true, "\r[ ERRO ] No account found for: 01234567-89ab-cdef-0123-456789abcdef\n"},
        {false, "\r[ ERRO ] No account found for username: Steve\n"},
    };
    for (const Case& c : cases) {
        CliCapture cap(Mode::Human);
        cap.cli.msa_db_file = "/nonexistent-qls/quillstone_msa.json";
        parse::StartArgs a;
        a.auth = true;
        // Mixed-case digits are accepted, and the message prints the UUID in lower case with
        // hyphens.
        if (c.uuid) a.uuid = uuid("0123456789ABCDEF0123456789abcdef");
        else a.username = "Steve";
        moj::Installer inst(moj::Root::name("x"));
        EXPECT_FALSE(apply_start_args(inst, cap.cli, a));
        // The hints are indented to line up with the text after the "[ ERRO ]" tag.
        EXPECT_EQ(cap.bytes(), c.first +
                                   "\r         Use 'quillstone auth login' command to log into your account\n"
                                   "\r         Use 'quillstone auth list' to list stored accounts\n");
    }
}

}  // namespace
}  // namespace qls::start

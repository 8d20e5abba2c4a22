#include <gtest/gtest.h>

#include "cli_parse_fixture.hpp"
#include "core/endpoints.hpp"

namespace {

using namespace qls::parse;
using qls_test::parse;

// Throws std::bad_variant_access if another command was parsed. The reference points into the
// given CliArgs, so the parse result must outlive it.
const StartArgs& start_of(const CliArgs& a) { return std::get<StartArgs>(a.cmd.value); }
const SearchArgs& search_of(const CliArgs& a) { return std::get<SearchArgs>(a.cmd.value); }

// Every argument error ends with code 2 on a text that says what is wrong, the usage and --help.
void expect_error(const std::vector<std::string>& args, const std::string& fragment,
                  std::map<std::string, std::string> env = {}) {
    auto r = parse(args, std::move(env));
    // Only used in failure messages, to tell which command line of a table went wrong.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // A failed ASSERT leaves this helper only, so the calling test goes on with its next case. It
    // also keeps error() from being read on a successful result.
    ASSERT_FALSE(r) << joined;
    EXPECT_EQ(r.error().code, 2) << joined;
    EXPECT_TRUE(r.error().text.starts_with("error: ")) << r.error().text;
    // Only a fragment is compared, so the cases pin the message that matters and not the usage
    // text around it.
    EXPECT_NE(r.error().text.find(fragment), std::string::npos) << joined << "\n" << r.error().text;
    EXPECT_NE(r.error().text.find("\nUsage: quillstone"), std::string::npos) << r.error().text;
    EXPECT_NE(r.error().text.find("try '--help'"), std::string::npos) << r.error().text;
}

// A plain start and an explicit "release" must give the same result, so both run through the same
// checks.
TEST(CommandLine, StartDefaults) {
    for (auto args : {std::vector<std::string>{"start"}, std::vector<std::string>{"start", "release"}}) {
        auto r = parse(args);
        ASSERT_TRUE(r) << r.error().text;
        const StartArgs& s = start_of(*r);
        EXPECT_EQ(s.version, StartVersion{StartVersion::Release{}});
        EXPECT_FALSE(s.dry);
        EXPECT_EQ(s.jvm_policy, StartJvmPolicy::system_then_mojang);
        // The port has a default even though no server is set; giving the option without a server
        // is an error, as the conflict cases show.
        EXPECT_EQ(s.join_server_port, 25565);
        EXPECT_TRUE(s.jvm_arg.empty());
        EXPECT_FALSE(s.uuid);
        EXPECT_EQ(r->verbose, 0);
        EXPECT_EQ(r->output, OutputMode::human);
        EXPECT_FALSE(r->main_dir);
    }
}

// Mixes the two ways to give a value, "--name value" and "--name=value", and has options after the
// positional version. Repeated list options add up in the order given.
TEST(CommandLine, StartOptionValues) {
    auto r = parse({"start", "fabric:1.20.1", "--dry", "--mc-dir", "mc", "--resolution=800x600", "--fix-lwjgl",
                    "3.3.3", "--fetch-exclude", "1.20.1", "--fetch-exclude", "1.19", "--exclude-lib", "org.lwjgl:*:*",
                    "--include-natives", "/usr/lib/a.so", "--include-class=x.jar", "--jvm-policy", "mojang",
                    "--join-server", "example.org", "--join-server-port", "+25566", "-u", "Steve"});
    ASSERT_TRUE(r) << r.error().text;
    const StartArgs& s = start_of(*r);
    EXPECT_TRUE(std::holds_alternative<StartVersion::Fabric>(s.version.value));
    EXPECT_TRUE(s.dry);
    EXPECT_EQ(s.mc_dir, std::filesystem::path("mc"));
    // The text 800x600 is split at the lower-case x into width and height; an upper-case X is
    // refused further down.
    EXPECT_EQ(s.resolution, (Resolution{800, 600}));
    EXPECT_EQ(s.fix_lwjgl, "3.3.3");
    EXPECT_EQ(s.fetch_exclude, (std::vector<std::string>{"1.20.1", "1.19"}));
    ASSERT_EQ(s.exclude_lib.size(), 1u);
    EXPECT_EQ(s.exclude_lib[0].text(), "org.lwjgl:*:*");
    EXPECT_EQ(s.include_natives, (std::vector<std::filesystem::path>{"/usr/lib/a.so"}));
    EXPECT_EQ(s.include_class, (std::vector<std::filesystem::path>{"x.jar"}));
    EXPECT_EQ(s.jvm_policy, StartJvmPolicy::mojang);
    EXPECT_EQ(s.join_server, "example.org");
    // The number parser accepts a leading plus sign, so "+25566" is 25566.
    EXPECT_EQ(s.join_server_port, 25566);
    EXPECT_EQ(s.username, "Steve");
}

// Commas split one value into several arguments, and each further --jvm-arg appends to the same
// list.
TEST(CommandLine, JvmArgSplitsAtCommasAndAppends) {
    // The form with an equals sign is needed because the values start with a dash.
    auto r = parse({"start", "--jvm-arg=-Xms1m,-Xmx2m", "--jvm-arg=-Da"});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(start_of(*r).jvm_arg, (std::vector<std::string>{"-Xms1m", "-Xmx2m", "-Da"}));
    auto spaced = parse({"start", "--jvm-arg", "a,,b"});
    ASSERT_TRUE(spaced);
    // Two commas in a row keep the empty piece between them instead of dropping it.
    EXPECT_EQ(start_of(*spaced).jvm_arg, (std::vector<std::string>{"a", "", "b"}));
    // A separate word that starts with a dash is read as an option, not as the value, so --jvm-arg
    // is left without one.
    expect_error({"start", "--jvm-arg", "-Xmx2048m"}, "'--jvm-arg <ARG>' needs a value");
}

// Each -v counts, whether clustered, repeated or placed on either side of the command. QLS_VERBOSE
// is a fallback and isn't added to the count: one -v with the variable at 2 gives 1.
TEST(CommandLine, CountedVerboseAndItsVariable) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int want;
    };
    // 300 flags go past the highest level, and the count must stop at 255 instead of wrapping
    // round to 44.
    std::vector<std::string> many{"search"};
    for (int i = 0; i < 300; ++i) many.push_back("-v");
    for (const Case& c : {
             Case{{"-vvv", "search"}, {}, 3},
             Case{{"search", "-v", "-vv"}, {}, 3},
             Case{{"-v", "search", "-v"}, {}, 2},
             Case{{"search"}, {{"QLS_VERBOSE", "2"}}, 2},
             Case{{"-v", "search"}, {{"QLS_VERBOSE", "2"}}, 1},
             Case{{"search"}, {{"QLS_VERBOSE", "255"}}, 255},
             Case{many, {}, 255},
         }) {
        auto r = parse(c.args, c.env);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->verbose, c.want);
    }
    // Unlike the count of flags, a number from the environment isn't cut down to 255: 256 is
    // refused, and the message names the variable so the user can find the source.
    expect_error({"search"}, "invalid value '256' for '-v' (from the environment variable QLS_VERBOSE)",
                 {{"QLS_VERBOSE", "256"}});
    expect_error({"search"}, "QLS_VERBOSE", {{"QLS_VERBOSE", "x"}});
    // Only the short form exists, so the long spelling is an unknown argument.
    expect_error({"--verbose", "search"}, "unexpected argument '--verbose'");
}

// A variable fills in for an option missing from the command line, both for global options and for
// those of the start command. An option given on the command line wins.
TEST(CommandLine, EnvironmentFallbacks) {
    auto r = parse({"start"}, {{"QLS_OUTPUT", "machine"},
                               {"QLS_MAIN_DIR", "/m"},
                               {"QLS_MSA_DB_FILE", "db.json"},
                               {"QLS_MSA_AZURE_APP_ID", "app"},
                               {"QLS_MC_DIR", "/mc"},
                               {"QLS_BIN_DIR", "/bin"}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->output, OutputMode::machine);
    EXPECT_EQ(r->main_dir, std::filesystem::path("/m"));
    EXPECT_EQ(r->msa_db_file, std::filesystem::path("db.json"));
    EXPECT_EQ(r->msa_azure_app_id, "app");
    EXPECT_EQ(start_of(*r).mc_dir, std::filesystem::path("/mc"));
    EXPECT_EQ(start_of(*r).bin_dir, std::filesystem::path("/bin"));

    // Both options are also set by variables here, so the result shows which source comes first.
    auto given = parse({"start", "--output", "human", "--mc-dir", "here"}, {{"QLS_OUTPUT", "machine"}, {"QLS_MC_DIR", "/mc"}});
    ASSERT_TRUE(given) << given.error().text;
    EXPECT_EQ(given->output, OutputMode::human);
    EXPECT_EQ(start_of(*given).mc_dir, std::filesystem::path("here"));

    // Only the options that declare a variable read one.
    auto other = parse({"start"}, {{"QLS_DRY", "1"}, {"QLS_JVM", "/j"}});
    ASSERT_TRUE(other);
    EXPECT_FALSE(start_of(*other).dry);
    EXPECT_FALSE(start_of(*other).jvm);

    // Values from the environment go through the same check as typed ones, which is
    // case-sensitive, and the message adds where the value came from.
    expect_error({"start"}, "invalid value 'Machine' for '--output <OUTPUT>' (from the environment variable QLS_OUTPUT)",
                 {{"QLS_OUTPUT", "Machine"}});
}

// These settings have no option, only a variable, and are checked during parsing, so a bad value
// stops the program with a normal argument error.
TEST(CommandLine, HttpTimeoutVariablesAreWholeSecondsFromOne) {
    for (const char* variable : {"QLS_HTTP_CONNECT_TIMEOUT", "QLS_HTTP_STALL_TIMEOUT"}) {
        SCOPED_TRACE(variable);
        // Includes both ends of the range, 1 and 2147483; the list below holds their neighbours 0
        // and 2147484.
        for (const char* good : {"1", "2", "600", "2147483"}) EXPECT_TRUE(parse({"start"}, {{variable, good}})) << good;
        // Stricter than the numeric options: a plus sign, a leading space, a fraction and a unit
        // are each refused.
        for (const char* bad : {"abc", "0", "-1", "+5", "1.5", " 2", "2s", "2147484", "99999999999"})
            expect_error({"start"},
                         "invalid value '" + std::string(bad) + "' for the environment variable " + variable +
                             ": whole seconds from 1 to 2147483 expected",
                         {{variable, bad}});
    }
    // Set but empty counts as not set, like the other variables.
    EXPECT_TRUE(parse({"search"}, {{"QLS_HTTP_STALL_TIMEOUT", ""}}));
}

TEST(CommandLine, AddressVariablesAreHttpBaseUrls) {
    const std::vector<std::string> good = {
        "http://127.0.0.1:8080", "https://maven.neoforged.net/releases", "http://127.0.0.1:8000/world/",
        "HTTPS://Example.org", "http://[::1]:8080/mirror", "https://user:secret@mirror.example/base"};
    const std::vector<std::string> bad = {
        "notaurl", "/", "127.0.0.1:8080", "ftp://mirror.example", "file:///etc/passwd", "http:/mirror.example",
        "//mirror.example", "http://", "http:///releases", "https://:8080", "http://user@/x", "http://h:port",
        "http://h:", "http://h:0", "http://h:65536", "http://[::1", "http://h/a b", " http://h",
        "http://h/?x=1", "http://h#top", "http://h\\x"};
    for (const qls::EndpointSetting& setting : qls::endpoint_settings()) {
        const std::string variable(setting.variable);
        SCOPED_TRACE(variable);
        for (const std::string& value : good) EXPECT_TRUE(parse({"start"}, {{variable, value}})) << value;
        for (const std::string& value : bad)
            expect_error({"search"},
                         "invalid value '" + value + "' for the environment variable " + variable +
                             ": an http:// or https:// URL with a host expected",
                         {{variable, value}});
    }
    // Set but empty counts as not set, like the other variables.
    EXPECT_TRUE(parse({"search"}, {{"QLS_META_URL", ""}}));
}

// Global options mean the same before and after the command, and also inside a nested command such
// as auth refresh.
TEST(CommandLine, GlobalsBeforeOrAfterTheCommand) {
    auto before = parse({"--output", "machine", "--main-dir", "d", "start", "1.20.1"});
    auto after = parse({"start", "--output", "machine", "1.20.1", "--main-dir", "d"});
    ASSERT_TRUE(before) << before.error().text;
    ASSERT_TRUE(after) << after.error().text;
    // Pointers let one loop check both results without copying them.
    for (const auto* r : {&*before, &*after}) {
        EXPECT_EQ(r->output, OutputMode::machine);
        EXPECT_EQ(r->main_dir, std::filesystem::path("d"));
        EXPECT_EQ(start_of(*r).version, StartVersion{StartVersion::Mojang{"1.20.1"}});
    }
    auto nested = parse({"auth", "refresh", "--msa-db-file", "x.json", "Steve"});
    ASSERT_TRUE(nested) << nested.error().text;
    EXPECT_EQ(nested->msa_db_file, std::filesystem::path("x.json"));
    // The two positions are one option and not two levels, so giving it in both places is a
    // repetition and not an override.
    expect_error({"--output", "human", "start", "--output", "machine"}, "'--output <OUTPUT>' cannot be given more than once");
}

// Short options can share one dash as long as the ones before the last take no value. The first
// that takes one uses the rest of the word, or the next word if nothing is left.
TEST(CommandLine, ShortClusters) {
    auto au = parse({"start", "-au", "NAME"});
    ASSERT_TRUE(au) << au.error().text;
    EXPECT_TRUE(start_of(*au).auth);
    EXPECT_EQ(start_of(*au).username, "NAME");

    // After the flag a, the option u takes the remaining "NAME" as its value instead of reading N,
    // A, M and E as flags.
    auto attached = parse({"start", "-auNAME"});
    ASSERT_TRUE(attached) << attached.error().text;
    EXPECT_EQ(start_of(*attached).username, "NAME");

    auto ai = parse({"start", "-ai", "b50ad385-829d-3141-a216-7e7d7539ba7f"});
    ASSERT_TRUE(ai) << ai.error().text;
    EXPECT_TRUE(start_of(*ai).auth);
    ASSERT_TRUE(start_of(*ai).uuid);
    EXPECT_EQ(start_of(*ai).uuid->hyphenated(), "b50ad385-829d-3141-a216-7e7d7539ba7f");

    // The message names only the unknown letter, not the whole cluster.
    expect_error({"start", "-ax"}, "unexpected argument '-x'");
    expect_error({"start", "-u"}, "'--username <NAME>' needs a value");
}

// Plain, upper-case hyphenated, braced and urn forms must all give the same value. Comparing
// simple() removes the differences in case and punctuation.
TEST(CommandLine, UuidForms) {
    for (const char* text : {"b50ad385829d3141a2167e7d7539ba7f", "B50AD385-829D-3141-A216-7E7D7539BA7F",
                             "{b50ad385-829d-3141-a216-7e7d7539ba7f}",
                             "urn:uuid:b50ad385-829d-3141-a216-7e7d7539ba7f"}) {
        auto r = parse({"start", "--uuid", text});
        ASSERT_TRUE(r) << text << ": " << r.error().text;
        EXPECT_EQ(start_of(*r).uuid->simple(), "b50ad385829d3141a2167e7d7539ba7f");
    }
    // One digit short: 31 hex digits instead of 32.
    expect_error({"start", "--uuid", "b50ad385829d3141a2167e7d7539ba7"},
                 "invalid value 'b50ad385829d3141a2167e7d7539ba7' for '--uuid <UUID>': invalid length");
}

// Conflicts are found in either order, and the message puts the argument given first in front. The
// pairs with both orders spelled out pin this, so a change to the order of the checks would show
// here.
TEST(CommandLine, ConflictsInBothOrdersAndRequirements) {
    struct Case {
        std::vector<std::string> args;
        const char* fragment;
    };
    for (const Case& c : {
             Case{{"start", "--fetch-exclude-all", "--fetch-exclude", "1.20.1"},
                  "the argument '--fetch-exclude-all' cannot be used with '--fetch-exclude <VERSION>'"},
             Case{{"start", "--fetch-exclude", "1.20.1", "--fetch-exclude-all"},
                  "the argument '--fetch-exclude <VERSION>' cannot be used with '--fetch-exclude-all'"},
             Case{{"start", "--jvm", "/j", "--jvm-policy", "mojang"},
                  "the argument '--jvm <PATH>' cannot be used with '--jvm-policy <POLICY>'"},
             Case{{"start", "--jvm-policy", "mojang", "--jvm", "/j"},
                  "the argument '--jvm-policy <POLICY>' cannot be used with '--jvm <PATH>'"},
             Case{{"start", "--join-world", "a", "--join-realms", "b"},
                  "the argument '--join-world <WORLD_NAME>' cannot be used with '--join-realms <ID>'"},
             Case{{"start", "--join-realms", "b", "--join-world", "a"},
                  "the argument '--join-realms <ID>' cannot be used with '--join-world <WORLD_NAME>'"},
             Case{{"start", "--join-server", "h", "--join-world", "a"}, "cannot be used with"},
             Case{{"start", "--join-server-port", "1"},
                  "the argument '--join-server-port <PORT>' requires '--join-server <HOST>'"},
             Case{{"search", "--latest", "release", "1.20"}, "'--latest <LATEST>' cannot be used with '[FILTER]...'"},
             Case{{"search", "1.20", "--latest", "release"}, "'[FILTER]...' cannot be used with '--latest <LATEST>'"},
             Case{{"search", "--latest", "snapshot", "--channel", "release"}, "cannot be used with"},
         }) {
        expect_error(c.args, c.fragment);
    }
    // Defaults take part in neither.
    auto jvm = parse({"start", "--jvm", "C:\\java\\bin\\javaw.exe"});
    // jvm_policy has a default value that would clash with --jvm if defaults counted; only
    // arguments really given take part. The backslashes must come through unchanged.
    ASSERT_TRUE(jvm) << jvm.error().text;
    EXPECT_EQ(start_of(*jvm).jvm, "C:\\java\\bin\\javaw.exe");
    // With the server present the port's requirement is met, and 0 is accepted as the low end of
    // the range.
    auto port = parse({"start", "--join-server", "h", "--join-server-port", "0"});
    ASSERT_TRUE(port) << port.error().text;
    EXPECT_EQ(start_of(*port).join_server_port, 0);
    // --latest excludes a filter and a channel, but it can be combined with --game-version.
    auto latest = parse({"search", "--latest", "release", "--game-version", "1.20.1"});
    ASSERT_TRUE(latest) << latest.error().text;
    EXPECT_EQ(search_of(*latest).latest, SearchLatestChannel::release);
}

// Each command line holds one mistake, so the fragment shows which check caught it. The cases run
// from repeated and surplus arguments to values of the wrong form, range or spelling.
TEST(CommandLine, OccurrencesAndValues) {
    struct Case {
        std::vector<std::string> args;
        const char* fragment;
    };
    for (const Case& c : {
             // A flag given twice is an error as well; -v is the exception because it counts.
             Case{{"start", "--dry", "--dry"}, "the argument '--dry' cannot be given more than once"},
             Case{{"start", "--fix-lwjgl", "3.3.1", "--fix-lwjgl", "3.3.2"}, "'--fix-lwjgl <VERSION>' cannot be given more than once"},
             Case{{"start", "--dry=true"}, "the flag '--dry' takes no value, but 'true' was given"},
             Case{{"start", "1.20", "--dry", "true"}, "unexpected argument 'true'"},
             Case{{"start", "--resolution", "1920X1080"},
                  "invalid value '1920X1080' for '--resolution <RESOLUTION>': invalid resolution syntax, expecting <width>x<height>"},
             Case{{"start", "forge:1.20.1:47.1.0"},
                  "invalid value 'forge:1.20.1:47.1.0' for '[VERSION]': first parameter should be empty when specifying full loader version"},
             Case{{"start", "--exclude-lib", "org.lwjgl"}, "invalid exclude lib pattern"},
             Case{{"start", "--join-server", "h", "--join-server-port", "70000"}, "out of the range 0 to 65535"},
             Case{{"start", "--jvm-policy", "System"},
                  "invalid value 'System' for '--jvm-policy <POLICY>'\n  [possible values: system, mojang, system-then-mojang, mojang-then-system]"},
             Case{{"--output", "Machine", "search"},
                  "invalid value 'Machine' for '--output <OUTPUT>'\n  [possible values: human, machine]"},
             Case{{"search", "--kind", "Mojang"}, "invalid value 'Mojang' for '--kind <KIND>'"},
             Case{{"search", "--latest", "beta"}, "[possible values: release, snapshot]"},
             Case{{"search", "--limit", "-1"}, "'--limit <LIMIT>' needs a value"},
             Case{{"search", "--limit=-1"}, "invalid value '-1' for '--limit <LIMIT>': invalid digit found in string"},
             Case{{"search", "--limit", "18446744073709551616"}, "number too large to fit in target type"},
             Case{{"search", "--limit="}, "cannot parse integer from empty string"},
             Case{{"start", "--unknown"}, "unexpected argument '--unknown'"},
             Case{{"start", "-V"}, "unexpected argument '-V'"},
             Case{{"start", "a", "b"}, "unexpected argument 'b'"},
             Case{{"auth", "list", "extra"}, "unexpected argument 'extra'"},
         }) {
        // The helper also checks the exit code, the usage line and the hint to --help for every
        // case.
        expect_error(c.args, c.fragment);
    }
}

// Starts with the defaults, then sets every option, and ends with a limit of zero and all the kind
// names.
TEST(CommandLine, Search) {
    auto plain = parse({"search"});
    ASSERT_TRUE(plain) << plain.error().text;
    const SearchArgs& s = search_of(*plain);
    EXPECT_EQ(s.kind, SearchKind::mojang);
    EXPECT_TRUE(s.filter.empty());
    EXPECT_TRUE(s.channel.empty());
    EXPECT_FALSE(s.latest);
    EXPECT_TRUE(s.game_version.empty());
    // Without --limit the largest 64-bit value stands in, so no result is cut off. One more,
    // 18446744073709551616, is refused as too large.
    EXPECT_EQ(s.limit, UINT64_MAX);

    // The filter words stand on both sides of -k and are still collected in order. --channel is
    // repeatable in the same way.
    auto r = parse({"search", "1.20", "-k", "fabric-game", "1.19", "--channel", "release", "--channel", "snapshot",
                    "--limit", "+5", "--game-version", "1.20.1"});
    ASSERT_TRUE(r) << r.error().text;
    const SearchArgs& t = search_of(*r);
    EXPECT_EQ(t.filter, (std::vector<std::string>{"1.20", "1.19"}));
    EXPECT_EQ(t.kind, SearchKind::fabric_game);
    EXPECT_EQ(t.channel, (std::vector<SearchChannel>{SearchChannel::release, SearchChannel::snapshot}));
    EXPECT_EQ(t.limit, 5u);
    EXPECT_EQ(t.game_version, (std::vector<std::string>{"1.20.1"}));
    // The value is attached to the short option. Zero is a real limit and must not be mixed up
    // with "no limit".
    auto zero = parse({"search", "-l0"});
    ASSERT_TRUE(zero) << zero.error().text;
    EXPECT_EQ(search_of(*zero).limit, 0u);
    // Ties the table of names to the enum: the position of each name must equal the value of its
    // kind. Adding a kind in the middle of only one of them makes this fail.
    for (std::size_t i = 0; i < search_kind_names.size(); ++i) {
        auto k = parse({"search", "--kind", std::string(search_kind_names[i])});
        ASSERT_TRUE(k);
        EXPECT_EQ(static_cast<std::size_t>(search_of(*k).kind), i);
    }
}

// Nested commands are held in two variants, the outer for auth or gen and the inner for the
// action, so each check unpacks both.
TEST(CommandLine, AuthAndGen) {
    auto login = parse({"auth", "login", "--no-browser"});
    ASSERT_TRUE(login) << login.error().text;
    EXPECT_TRUE(std::get<AuthLoginArgs>(std::get<AuthArgs>(login->cmd.value).cmd).no_browser);
    auto list = parse({"auth", "list"});
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::holds_alternative<AuthListArgs>(std::get<AuthArgs>(list->cmd.value).cmd));
    auto refresh = parse({"auth", "refresh", "Steve"});
    ASSERT_TRUE(refresh);
    EXPECT_EQ(std::get<AuthRefreshArgs>(std::get<AuthArgs>(refresh->cmd.value).cmd).account, "Steve");
    // Two dashes end the options, so a name that itself starts with a dash can be given as the
    // account.
    auto forget = parse({"auth", "forget", "--", "-dash-name"});
    ASSERT_TRUE(forget) << forget.error().text;
    EXPECT_EQ(std::get<AuthForgetArgs>(std::get<AuthArgs>(forget->cmd.value).cmd).account, "-dash-name");
    auto gen = parse({"gen", "man", "out"});
    ASSERT_TRUE(gen) << gen.error().text;
    EXPECT_EQ(std::get<GenManArgs>(std::get<GenArgs>(gen->cmd.value).cmd).dir, std::filesystem::path("out"));

    // The account and the directory have no default, and the message names the missing one.
    expect_error({"auth", "refresh"}, "the following required argument was not provided: account");
    expect_error({"auth", "forget"}, "the following required argument was not provided: account");
    expect_error({"gen", "man"}, "the following required argument was not provided: dir");
    // Help is available as an option only. The word "help" is treated as any unknown command, at
    // the top level and below auth.
    expect_error({"help"}, "the subcommand 'help' wasn't recognized");
    expect_error({"auth", "help"}, "the subcommand 'help' wasn't recognized");
    // An option alone doesn't count as "nothing given", so the missing command is reported as an
    // error instead of showing the help.
    expect_error({"-v"}, "a subcommand is required but one was not provided");
    expect_error({"auth", "-v"}, "a subcommand is required but one was not provided");
}

// A bare program or a bare command group prints its help, which lists the commands, but still
// exits with code 2 because nothing was done. The text must not start with "error:", which sets it
// apart from the argument errors above.
TEST(CommandLine, NothingGivenShowsHelpAsAnError) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    // The usage line must name the group that was reached, not just the program.
    for (const Case& c : {Case{{}, "Usage: quillstone [OPTIONS] <COMMAND>"},
                          Case{{"auth"}, "Usage: quillstone auth [OPTIONS] <COMMAND>"},
                          Case{{"gen"}, "Usage: quillstone gen [OPTIONS] <COMMAND>"}}) {
        auto r = parse(c.args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, 2);
        EXPECT_FALSE(r.error().text.starts_with("error:")) << r.error().text;
        EXPECT_NE(r.error().text.find(c.usage), std::string::npos) << r.error().text;
        EXPECT_NE(r.error().text.find("Commands:"), std::string::npos);
    }
    // With a global variable set the bare program reports the missing command instead.
    expect_error({}, "a subcommand is required", {{"QLS_OUTPUT", "machine"}});
}

// Parsing stops without arguments to run, so the result is a failure even though the code is 0. A
// caller must look at the code, not only at whether parsing succeeded.
TEST(CommandLine, HelpAndVersionExitZero) {
    struct Case {
        std::vector<std::string> args;
        const char* starts;
    };
    // Short and long forms differ: -V prints the version line alone while --version adds a commit
    // line and more, and -h goes straight to the usage where --help first explains the command.
    for (const Case& c : {Case{{"-V"}, "quillstone 5.0.6\n"},
                          Case{{"--version"}, "quillstone 5.0.6\ncommit: "},
                          Case{{"-h"}, "Command line utility"},
                          Case{{"start", "--help"}, "Start the game.\n\nThis command is the main entrypoint"},
                          Case{{"start", "-h"}, "Start the game\n\nUsage: quillstone start [OPTIONS] [VERSION]"},
                          Case{{"auth", "refresh", "-h"}, "Refresh an authenticated session\n"},
                          Case{{"gen", "--help"}, "Internal tool to generate derived resources from this tool.\n\n"}}) {
        auto r = parse(c.args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, 0);
        EXPECT_TRUE(r.error().text.starts_with(c.starts)) << r.error().text;
    }
    auto v = parse({"--version"});
    ASSERT_FALSE(v);
    // Counts line feeds, so the long version text must have exactly five lines and end with a line
    // feed.
    std::size_t lines = std::count(v.error().text.begin(), v.error().text.end(), '\n');
    EXPECT_EQ(lines, 5u) << v.error().text;
    auto short_version = parse({"-V"});
    ASSERT_FALSE(short_version);
    // Compared in full, because the prefix check in the loop would also accept the long text's
    // extra lines after a matching first one.
    EXPECT_EQ(short_version.error().text, "quillstone 5.0.6\n");
}

}  // namespace

// The `start` command: VERSION and its twenty-eight options with their texts.
#include "parse/definition.hpp"

namespace qls::parse {
namespace {

// Turns an option into one that gathers a value per occurrence. It changes its own copy and
// returns it, so it can wrap an option() call directly. option_label() adds "..." for the count
// action only, so the label of an appending option looks like that of a single one; the sentence
// about repeating in the long texts is what tells the user.
Arg repeatable(Arg a) {
    a.action = ArgAction::append;
    return a;
}

// Builds the command's only positional. Each list entry is a paragraph of its own. append_long()
// starts it at column 10 and, for an entry that begins with "- ", wraps the following lines at
// column 12, under the text and not under the dash. A new installer kind should keep that prefix,
// or it loses the hanging indent.
Arg version_arg() {
    Arg a = positional(
        "version", "VERSION", "The version to launch (see more with '--help')",
        join_paragraphs({
            "The version to launch (see more with '--help').",
            "You can provide this argument with colon-separated ':' syntax, in such case the first part defines the "
            "kind of installer, supported values are: mojang, fabric, quilt, forge, neoforge, legacyfabric and "
            "babric. When not using the colon-separated syntax, this will defaults to the 'mojang' installer. Below "
            "are detailed each installer.",
            "- mojang:[release|snapshot|<version>] => use 'release' (default if absent) or 'snapshot' to install and "
            "launch the latest version of that type, or you can use any valid version id provided by Mojang (you can "
            "search for them using the 'quillstone search' command). This also supports any local version that is "
            "already installed, with support for inheriting other versions: a generic rule of the Mojang installer "
            "is that each version in the hierarchy that is known by the Mojang's version manifest will be checked "
            "for validity (file hash) and fetched if needed. The Mojang's version manifest is only accessed for "
            "resolving 'release', 'snapshot' or a non-excluded version, if it's not yet cached this will require "
            "internet.",
            "- fabric:[<game-version>[:[<loader-version>]]] => install and launch a given Mojang version with the "
            "Fabric mod loader. Both versions can be omitted (empty) to use the latest stable versions available, "
            "but you can also manually specify 'stable' or 'unstable', which are equivalent as Mojang release and "
            "snapshot but at the discretion of the Fabric API. If the version is not yet installed, it will requires "
            "internet to access the Fabric API. See https://fabricmc.net/.",
            "- quilt:[<game-version>[:[<loader-version>]]] => same as 'fabric' installer, but using the Quilt API "
            "for missing versions. See https://quiltmc.org/.",
            "- legacyfabric:[<game-version>[:[<loader-version>]]] => same as 'fabric', but using the LegacyFabric "
            "API for missing versions. This installer can be used for using the Fabric mod loader on Mojang versions "
            "prior to 1.14. See https://legacyfabric.net/.",
            "- babric:[:[<loader-version>]] => same as 'fabric', but using the Babric API for missing versions. This "
            "mod loader is specifically made to support Fabric only on Mojang b1.7.3, so it's useless to specify the "
            "game version like other Fabric-like loaders, both 'stable' and 'unstable' would be equivalent to "
            "'b1.7.3'. See https://babric.github.io/.",
            "- forge::<loader-version> | forge:[<game-version>][:stable|unstable] => the syntax is a bit cumbersome "
            "because you can either specify the full loader version such as '1.21.4-54.0.12' but you must leave the "
            "first parameter empty, or you can specify a Mojang game version with optional second parameter that "
            "specifies if you target the latest 'stable' (default) or 'unstable' loader version. See "
            "https://minecraftforge.net/.",
            "- neoforge::<loader-version> | neoforge:[<game-version>][:stable|unstable] => same as 'forge', but using "
            "the NeoForge repository. See https://neoforged.net/.",
        }));
    // This value has no colon, so by the text above it means the mojang installer and its latest
    // release. The help also prints it as "[default: release]", so the "default if absent" wording
    // in the mojang paragraph has to change together with this line.
    a.default_value = "release";
    a.parser = &start_version_value;
    return a;
}

// Builds the long help shared by the three Quick Play options: the summary, the version note and
// the exclusion note. `extra` is glued between "feature" and the full stop, so it is either empty
// or starts with a space. For join_server it gives "feature nor the legacy game's `--server`
// argument."
std::string quick_play_note(std::string_view first, std::string_view extra) {
    // The middle paragraph is a temporary string. It lives until the whole return expression has
    // been evaluated, so the joined text is complete before it goes away.
    return join_paragraphs({first,
                            "Note that this may not work on older version that did not support the \"Quick Play\" "
                            "feature" + std::string(extra) + ".",
                            "This is incompatible with other Quick Play modes."});
}

}  // namespace

// Builds a fresh description of the command on each call; nothing is parsed or launched here. The
// numbers given to flag() and option() group the options in the help, and ordered_options() sorts
// by them before it looks at names, so an option can be pushed anywhere in this function without
// moving in the listing. The first string of each argument is its id, which is what the
// `conflicts` and `requires_` lists refer to.
Command start_command() {
    Command cmd;
    cmd.name = "start";
    cmd.about = "Start the game";
    // The long form of the help prints this text in place of `about`, not after it, so the first
    // paragraph has to repeat the summary. The same holds for the long text of each argument
    // below.
    cmd.long_about = join_paragraphs(
        {"Start the game.",
         "This command is the main entrypoint for installing and then launching the game, it works with many "
         "different versions, this includes official Mojang versions but also popular mod loaders, such as Fabric, "
         "Quilt, Forge, NeoForge and LegacyFabric. It ensures that the version is properly installed prior to "
         "launching it."});

    // A reference, so each push_back lands in cmd itself. A named Arg is copied when it is pushed:
    // its parser, default, conflicts and short name must be set before that, because a later
    // change to the local variable would not reach the command.
    std::vector<Arg>& args = cmd.args;
    args.push_back(version_arg());
    // Group 10 puts this after the two directory options, which use 1 and 2, although it is pushed
    // before them.
    args.push_back(flag("dry", "dry", 10, "Only ensures that the game is installed but don't launch the game",
                        join_paragraphs({"Only ensures that the game is installed but don't launch the game.",
                                         "This can be used to debug installation paths while using verbose output."})));

    // The fallback to '--main-dir' is described in the text only. No default_value is set here, so
    // the help shows no "[default: ...]" note for it, and the code that uses the option has to
    // tell an absent value from a given one.
    Arg mc_dir = option("mc_dir", "mc-dir", "PATH", 1, "Set the directory where the game is run from",
                        join_paragraphs({"Set the directory where the game is run from",
                                         "The game will use this directory to put options, saves, screenshots and "
                                         "access texture or resource packs and any other user related stuff.",
                                         "When unspecified, this argument is equal to the '--main-dir' path."}));
    // make_item() prints this name as "[env: QLS_MC_DIR]" in both help forms, so renaming the
    // variable updates the help by itself.
    mc_dir.env = "QLS_MC_DIR";
    mc_dir.parser = &path_value;
    args.push_back(mc_dir);

    // As with mc_dir, the fallback is worked out elsewhere and has no default_value, since it
    // depends on another path. The sub-directory named after a hash, mentioned in the text, is
    // likewise not made here.
    Arg bin_dir = option(
        "bin_dir", "bin-dir", "PATH", 2, "Set the binaries directory where binary objects are extracted before running",
        join_paragraphs({"Set the binaries directory where binary objects are extracted before running.",
                         "A sub-directory is created inside this directory that is uniquely named after a hash of the "
                         "version's libraries.",
                         "When unspecified, this argument is derived from the '--mc-dir' path: '<main-dir>/bin/'."}));
    bin_dir.env = "QLS_BIN_DIR";
    bin_dir.parser = &path_value;
    args.push_back(bin_dir);

    // These three flags have no long text, so make_item() reuses the short help in the long form.
    // The version bounds in the wording are information for the user; nothing in this function
    // checks them against the chosen VERSION.
    args.push_back(flag("disable_multiplayer", "disable-multiplayer", 20, "Disable the multiplayer buttons (>= 1.16)"));
    args.push_back(flag("disable_chat", "disable-chat", 20, "Disable the online chat (>= 1.16)"));
    args.push_back(flag("demo", "demo", 20, "Enable demo mode for the game"));
    Arg resolution = option("resolution", "resolution", "RESOLUTION", 20,
                            "Change the resolution of the game window (<width>x<height>, >= 1.6)");
    // The parser is what ties the value to the <width>x<height> form promised in the help, so the
    // two have to change together.
    resolution.parser = &resolution_value;
    args.push_back(resolution);

    // The `no_fix_` flags of group 30 are negative: the fix is on unless the flag is given.
    // "Enabled by default" in their texts speaks of the fix, not of the flag. Code that reads
    // these ids must therefore skip the fix when the flag is set.
    args.push_back(flag(
        "no_fix_legacy_quick_play", "no-fix-legacy-quick-play", 30,
        "Disable the legacy quick play fix for older versions without Quick Play support",
        join_paragraphs({"Disable the legacy quick play fix for older versions without Quick Play support.",
                         "When starting versions older than 1.20 (23w14a) where Quick Play was not supported by the "
                         "client, this fix tries to use legacy arguments instead, such as --server and --port, this "
                         "is enabled by default."})));
    args.push_back(flag("no_fix_legacy_proxy", "no-fix-legacy-proxy", 30,
                        "Disable the legacy proxy fix to old online resources",
                        join_paragraphs({"Disable the legacy proxy fix to old online resources.",
                                         "When starting older alpha, beta and release up to 1.5, this allows legacy "
                                         "online resources such as skins to be properly requested. The implementation "
                                         "is currently using `betacraft.uk` proxies, this is enabled by default."})));
    args.push_back(flag(
        "no_fix_legacy_merge_sort", "no-fix-legacy-merge-sort", 30,
        "Disable the legacy merge sort fix on really old versions",
        join_paragraphs({"Disable the legacy merge sort fix on really old versions.",
                         "When starting older alpha and beta versions, this adds a JVM argument to use the legacy "
                         "merge sort `java.util.Arrays.useLegacyMergeSort=true`, this is required on some old versions "
                         "to avoid crashes, this is enabled by default."})));
    args.push_back(flag(
        "no_fix_legacy_resolution", "no-fix-legacy-resolution", 30,
        "Disable the legacy resolution fix on older versions without resolution arguments",
        join_paragraphs({"Disable the legacy resolution fix on older versions without resolution arguments.",
                         "When starting older versions that don't support modern resolution arguments, this fix will "
                         "add arguments to force resolution of the initial window, this is enabled by default."})));
    args.push_back(flag(
        "no_fix_broken_authlib", "no-fix-broken-authlib", 30, "Disable the broken AuthLib fix on 1.16.4 and 1.16.5",
        join_paragraphs({"Disable the broken AuthLib fix on 1.16.4 and 1.16.5.",
                         "Versions 1.16.4 and 1.16.5 uses authlib:2.1.28 which cause multiplayer button (and probably "
                         "in-game chat) to be disabled, this can be fixed by switching to version 2.2.30 of authlib, "
                         "this is enabled by default."})));
    // Unlike its neighbours in group 30 this one is opt-in and takes a value, and without it no
    // version is asked for. It is pushed last in the group but listed first, because equal display
    // orders fall back to the name and "fix-lwjgl" sorts before "no-fix-...".
    args.push_back(option(
        "fix_lwjgl", "fix-lwjgl", "VERSION", 30, "Change the LWJGL version used by the game (LWJGL >= 3.2.3)",
        join_paragraphs({"Change the LWJGL version used by the game (LWJGL >= 3.2.3).",
                         "This argument will cause all LWJGL libraries of the game to be changed to the given version, "
                         "this applies to natives as well. In addition to simply changing the versions, this will "
                         "also add natives that are missing, such as ARM.",
                         "It's not guaranteed to work with every version of Minecraft and downgrading LWJGL version is "
                         "not recommended."})));

    // Takes one version per occurrence. The option below covers the case of excluding them all, so
    // no special value of this one is needed for that.
    args.push_back(repeatable(option(
        "fetch_exclude", "fetch-exclude", "VERSION", 40, "Exclude the given version from validity check and fetching",
        join_paragraphs({"Exclude the given version from validity check and fetching.",
                         "This is used by the Mojang installer and all installers relying on it to exclude version "
                         "from being validated and fetched from the Mojang's version manifest, as described in "
                         "'VERSION' help. You can use --fetch-exclude-all to exclude all versions and therefore "
                         "prevent any fetching of the Mojang's manifest.",
                         "This argument can be specified multiple times."}))));
    Arg fetch_all = flag("fetch_exclude_all", "fetch-exclude-all", 40,
                         "Exclude all versions from validity check and fetching",
                         join_paragraphs({"Exclude all versions from validity check and fetching.",
                                          "See --fetch-exclude, note that this is incompatible with --fetch-exclude."}));
    // The entry is the id with underscores, not the long name with dashes. The conflict is
    // declared on this side only, whereas the Quick Play options further down list each other in
    // both directions.
    fetch_all.conflicts = {"fetch_exclude"};
    args.push_back(fetch_all);

    // In the syntax described here an asterisk can stand for a whole part: `org.lwjgl:*:*` names
    // each artifact and version of one group. The classifier and the extension are optional, as
    // the square brackets show.
    Arg exclude_lib = repeatable(option(
        "exclude_lib", "exclude-lib", "FILTER", 50, "Use a filter to exclude Java libraries from the installation",
        join_paragraphs({"Use a filter to exclude Java libraries from the installation.",
                         "The filter is checked against each GAV (Group-Artifact-Version) of each library resolved in "
                         "the version metadata and remove each library matching the filter. It's using the following "
                         "syntax, this is almost the same as a standard GAV but it allows having an asterisk '*' as a "
                         "placeholder for any of the 'group', 'artifact' or 'version': "
                         "<group>:<artifact>:<version>[:<classifier>][@<extension>].",
                         "Known usage of this argument has been for supporting MUSL-only systems, because LWJGL "
                         "binaries are only provided for glibc.",
                         "This argument can be specified multiple times."})));
    // Gives the filter its own parser, so the syntax in the long text is a contract with
    // exclude_lib_value. Change one and the other has to follow.
    exclude_lib.parser = &exclude_lib_value;
    args.push_back(exclude_lib);

    // Each occurrence names one file. Linking, copying and dropping the version suffix, as in
    // foo.so.1.22.2 becoming foo.so, happen when the game is installed; here the value is only
    // declared as a path.
    Arg natives = repeatable(option(
        "include_natives", "include-natives", "PATH", 50,
        "Include a natives file in the binaries directory, usually shared objects or archives",
        join_paragraphs(
            {"Include a natives file in the binaries directory, usually shared objects or archives.",
             "When an archive is specified (ZIP or JAR), the shared objects inside it are used. Those files are "
             "symlinked (or copied if not possible) to the binaries directory where the game will check for natives "
             "to load. The main use case is for including shared objects (.so, .dll, .dylib), in case of versioned "
             ".so files like we can see on UNIX systems, the version is discarded when linked or copied to the bin "
             "directory (/usr/lib/foo.so.1.22.2 copied as foo.so).",
             "Read the help message of '--exclude-lib' for a typical use case.",
             "This argument can be specified multiple times."})));
    natives.parser = &path_value;
    args.push_back(natives);

    // Shares group 50 with the library filter and the natives. By name the listing runs
    // exclude-lib, include-class, include-natives, so this one is shown before the natives
    // although it is pushed after them.
    Arg classes = repeatable(option(
        "include_class", "include-class", "PATH", 50,
        "Include a class file in the class path of the launching game, this should usually be a JAR archive",
        join_paragraphs({"Include a class file in the class path of the launching game, this should usually be a JAR "
                         "archive.",
                         "This argument can be specified multiple times."})));
    classes.parser = &path_value;
    args.push_back(classes);

    // The text forbids combining this with '--jvm-policy', but the rule itself is declared on
    // `policy` below. Removing that entry would leave this sentence untrue.
    args.push_back(option(
        "jvm", "jvm", "PATH", 60,
        "The path to the JVM executable, 'java' (or 'javaw.exe' on Windows) use to launch the game",
        join_paragraphs({"The path to the JVM executable, 'java' (or 'javaw.exe' on Windows) use to launch the game.",
                         "Note that with Forge and NeoForge mod loaders, that JVM executable is also used to run the "
                         "installer processors.",
                         "Note that when this argument is specified, you cannot specify the '--jvm-policy' argument."})));
    Arg policy = option("jvm_policy", "jvm-policy", "POLICY", 60,
                        "The policy for finding or installing the JVM executable");
    // Has to be spelled exactly like one of the names in possible_values, otherwise the help would
    // advertise a default that is not in its own list.
    policy.default_value = "system-then-mojang";
    policy.conflicts = {"jvm"};
    // The short help prints the names alone, as "[possible values: system, mojang, ...]"; the
    // sentence beside each name appears in the long form only. Because of this list
    // has_long_texts() counts the option as having more to show, even though it has no long text
    // of its own.
    policy.possible_values = {
        {"system",
         "The installer will try to find a suitable JVM executable in the path, searching a `java` (or `javaw.exe` "
         "on Windows) executable. On operating systems where it's supported, this will also check for known "
         "directories and registries. If the version needs a specific JVM major version, each candidate executable "
         "is checked and a warning is triggered to notify that the version is not suitable. The install fails if "
         "none of those versions is valid"},
        {"mojang",
         "The installer will try to find a suitable JVM to install from Mojang-provided distributions, if no JVM is "
         "available for the platform and for the required distribution then the install fails"},
        {"system-then-mojang", "The installer search system and then mojang as a fallback"},
        {"mojang-then-system", "The installer search Mojang and then system as a fallback"},
    };
    args.push_back(policy);
    Arg jvm_arg = repeatable(option(
        "jvm_arg", "jvm-arg", "ARG", 60, "Add more arguments to the JVM command line",
        join_paragraphs({"Add more arguments to the JVM command line.",
                         "You can specify multiple arguments after the '--jvm-arg' option, using commas ',', for "
                         "example 'start --jvm-arg=-Xms256m,-Xmx2048m'.",
                         "Most of the time you should prefer using the '--jvm-arg=' (with an EQUAL sign) form because "
                         "JVM arguments also starts with a dash, which would be ambiguous if using '--jvm-arg -X...' "
                         "(NOT WORKING) for example."})));
    // Splits one occurrence into several values: `--jvm-arg=-Xms256m,-Xmx2048m` yields `-Xms256m`
    // and `-Xmx2048m`. Together with the append action, values can come from commas, from repeated
    // options, or from both.
    jvm_arg.delimiter = ',';
    args.push_back(jvm_arg);

    Arg world = option("join_world", "join-world", "WORLD_NAME", 20,
                       "Automatically join the given singleplayer world after game has been launched",
                       quick_play_note("Automatically join the given singleplayer world after game has been launched.", ""));
    // The three Quick Play modes exclude one another, and each lists the other two. A fourth mode
    // would need its own list and an entry in each of these three. They use group 20, so the help
    // shows them beside demo and resolution, not down here.
    world.conflicts = {"join_server", "join_realms"};
    args.push_back(world);
    Arg server = option("join_server", "join-server", "HOST", 20,
                        "Automatically join the given server after game has been launched",
                        quick_play_note("Automatically join the given server after game has been launched.",
                                        " nor the legacy game's `--server` argument"));
    server.conflicts = {"join_world", "join_realms"};
    args.push_back(server);
    Arg port = option("join_server_port", "join-server-port", "PORT", 20,
                      "Complement to the `--join-server` argument to specify the server port");
    port.default_value = "25565";
    port.parser = &port_value;
    // A port means nothing without a host. This also keeps it away from the other modes without a
    // conflict list: a port given with join_world would need join_server, which join_world
    // excludes.
    port.requires_ = {"join_server"};
    args.push_back(port);
    Arg realms = option("join_realms", "join-realms", "ID", 20,
                        "Automatically join a Realms server from its id after game has been launched",
                        quick_play_note("Automatically join a Realms server from its id after game has been launched.", ""));
    realms.conflicts = {"join_server", "join_world"};
    args.push_back(realms);

    // With '--auth' this is the fallback key for finding the account, used when no UUID is given.
    // Without that flag it just sets the player's name. The same two meanings apply to `uuid`,
    // which comes first in the lookup.
    Arg username = option("username", "username", "NAME", 70, "Change the default username of the player",
                          join_paragraphs({"Change the default username of the player.",
                                           "When the '--auth' (-a) flag is enabled, this argument is used, after the "
                                           "'--uuid' (-i) one, to find the authenticated account to start the game "
                                           "with."}));
    username.short_name = 'u';
    args.push_back(username);
    Arg uuid = option("uuid", "uuid", "UUID", 70, "Change the default UUID of the player",
                      join_paragraphs({"Change the default UUID of the player.",
                                       "When the '--auth' (-a) flag is enabled, this argument is used, before the "
                                       "'--username' (-u) one, to find the authenticated account to start the game "
                                       "with."}));
    // 'u' already belongs to username, so the UUID takes 'i'. The short letter is also the sort
    // key, so within group 70 the help lists `-i, --uuid` before `-u, --username`.
    uuid.short_name = 'i';
    uuid.parser = &uuid_value;
    args.push_back(uuid);
    Arg auth = flag(
        "auth", "auth", 80, "Enable authentication for the username or UUID",
        join_paragraphs(
            {"Enable authentication for the username or UUID.",
             "When enabled, the launcher will look for specified '--uuid', or '--username' as a fallback, it will then "
             "pick the matching account and start the game with it, the account is refreshed if needed. IT MEANS that "
             "you must first login into your account using the 'quillstone auth login' command before starting the "
             "game with the account.",
             "If the account is not found, the launcher won't start the game and will show an error.",
             "Note that '--username' (-u) argument is completely ignored if the '--uuid' (-i) is specified, only one "
             "of them can be used at the same time with this flag. You can combine this flag with one of these "
             "argument, for example '-au <username>' or '-ai <uuid>'."}));
    // A flag takes no value, so its letter can be joined to one that does: in `-au <username>` the
    // value belongs to `-u`. The example in the text depends on all three letters, so changing one
    // of them means changing the text.
    auth.short_name = 'a';
    args.push_back(auth);
    return cmd;
}

}  // namespace qls::parse

// The `search`, `auth` and hidden `gen` commands with their texts.
#include "parse/definition.hpp"

namespace qls::parse {

// Builds the search node of the tree. The ids given here are the keys read_search uses, and the
// value parsers fix the types it may ask for, so both sides must change together. Each Arg is
// copied into cmd.args, so its fields have to be set before the push_back.
Command search_command() {
    Command cmd;
    cmd.name = "search";
    cmd.about = "Search for versions";
    cmd.long_about = join_paragraphs(
        {"Search for versions.",
         "By default this command will search for official Mojang version but you can change this behavior and "
         "search for local or mod loaders versions with the -k (--kind) argument. Note that the displayed table "
         "layout depends on the kind. How the query string is interpreted depends on the kind."});

    Arg filter = positional("filter", "FILTER", "The search filter string",
                            join_paragraphs({"The search filter string.",
                                             "You can give multiple filters that will apply to various texts depending "
                                             "on the search king. In general this will apply to the leftmost column, "
                                             "so the version name in most of the cases."}));
    // Takes all the remaining words. As `required` stays false, no filter at all is also valid,
    // and arg_display shows "[FILTER]...".
    filter.many_values = true;
    cmd.args.push_back(filter);

    Arg kind = option("kind", "kind", "KIND", 10, "Select the target of the search query");
    kind.short_name = 'k';
    // Has to be present, since read_search dereferences the kind without a check.
    kind.default_value = "mojang";
    // The names must match search_kind_names exactly. Their order here is free, because the
    // enumerator comes from the position in that array and not from this list.
    kind.possible_values = {
        {"mojang", "Search for official versions released by Mojang, including release and snapshots"},
        {"local", "Search for locally installed versions, located in the versions directory"},
        {"fabric", "Search for Fabric loader versions"},
        {"fabric-game", "Search for Fabric supported game versions"},
        {"quilt", "Search for Quilt loader versions"},
        {"quilt-game", "Search for Quilt supported game versions"},
        {"legacyfabric", "Search for LegacyFabric loader versions"},
        {"legacyfabric-game", "Search for LegacyFabric supported game versions"},
        {"babric", "Search for Babric loader versions"},
        {"babric-game", "Search for Babric supported game versions"},
        {"forge", "Search for Forge loader versions"},
        {"neoforge", "Search for NeoForge loader versions"},
    };
    cmd.args.push_back(kind);

    Arg limit = option("limit", "limit", "LIMIT", 10, "Limit the number of rows of results",
                       join_paragraphs({"Limit the number of rows of results.",
                                        "Because search results are sorted by descending versions, this will keep only "
                                        "the given number of most recent versions. One exception to this are local "
                                        "versions, which are in the same order as your OS give them when listing "
                                        "their directories."}));
    limit.short_name = 'l';
    // This is 2^64 - 1, the largest std::uint64_t, so leaving the option out keeps all results in
    // practice.
    limit.default_value = "18446744073709551615";
    // Keeps that long number, which only means no limit, out of the help.
    limit.hide_default = true;
    // read_search asks for a std::uint64_t; a parser of another width would store a type it can't
    // read.
    limit.parser = &u64_value;
    cmd.args.push_back(limit);

    Arg channel = option("channel", "channel", "CHANNEL", 11, "Only keep versions of given channel",
                         join_paragraphs({"Only keep versions of given channel.",
                                          "This argument can be given multiple times to specify multiple channels to "
                                          "match in an OR logic.",
                                          "[supported search kinds: mojang, forge, neoforge]"}));
    // One value per occurrence: "--channel release --channel beta" gives two. No delimiter is set,
    // so "release,beta" stays one text and matches none of the names below.
    channel.action = ArgAction::append;
    // Here too the names must be those of the matching array, search_channel_names. Which channels
    // suit which kind is said only in the texts; the table itself accepts every pairing.
    channel.possible_values = {
        {"release", "Filter versions by release channel (only for mojang)"},
        {"snapshot", "Filter versions by snapshot channel (only for mojang)"},
        {"beta", "Filter versions by beta channel (only for mojang)"},
        {"alpha", "Filter versions by alpha channel (only for mojang)"},
        {"stable", "Filter versions by stable channel (only for mod loaders)"},
        {"unstable", "Filter versions by unstable channel (only for mod loaders)"},
    };
    cmd.args.push_back(channel);

    Arg latest = option(
        "latest", "latest", "LATEST", 12, "Only show the latest version of the given channel",
        join_paragraphs({"Only show the latest version of the given channel.",
                         "This argument can be specified only once and is incompatible with any other filters, it also "
                         "don't work with any channel, some channels have no information about their \"latest\" "
                         "version as it doesn't make sense, like the latest Mojang's beta was released 13 years ago, "
                         "this cannot be described as the \"latest\" version of the game.",
                         "[supported search kinds: mojang]"}));
    // Only these two have an enumerator in SearchLatestChannel. There is no default, so an absent
    // option stays empty in SearchArgs.
    latest.possible_values = {
        {"release", "Select the latest release version"},
        {"snapshot", "Select the latest snapshot version"},
    };
    // These are argument ids, not long names, and must follow when an id is renamed.
    latest.conflicts = {"filter", "channel"};
    cmd.args.push_back(latest);

    Arg game = option("game_version", "game-version", "GAME_VERSION", 13,
                      "Only keep loader versions that targets the given game version",
                      join_paragraphs({"Only keep loader versions that targets the given game version.",
                                       "[supported search kinds: forge, neoforge]"}));
    // Collects one text per occurrence. With neither a parser nor possible values, the table
    // doesn't check whether such a game version exists.
    game.action = ArgAction::append;
    cmd.args.push_back(game);
    return cmd;
}

// Builds the auth node with its four subcommands. login and list have no account; refresh and
// forget take one, and read_auth depends on this split when it looks up the account only after
// ruling out the first two.
Command auth_command() {
    Command cmd;
    cmd.name = "auth";
    cmd.about = "Manage the authentication sessions";
    cmd.long_about = join_paragraphs({"Manage the authentication sessions.",
                                      "If this command fails to load and/or store the database, its exit code is 1 "
                                      "(failure)."});
    // Together with the next setting: auth alone shows its help, and auth with only options is
    // reported as lacking a subcommand.
    cmd.subcommand_required = true;
    cmd.help_when_empty = true;

    Command login;
    login.name = "login";
    login.about = "Login and register a new authenticated session";
    // The id is read from the matches of login itself, not from those of auth. Not giving the flag
    // leaves AuthLoginArgs::no_browser false.
    login.args.push_back(flag(
        "no_browser", "no-browser", 10,
        "Prevent the launcher from opening your system's web browser with the authentication page",
        join_paragraphs({"Prevent the launcher from opening your system's web browser with the authentication page.",
                         "When the '--output' mode is 'human', the launcher will try to open your system's web "
                         "browser with the Microsoft authentication page, this flag disables this behavior."})));
    cmd.subcommands.push_back(login);

    Command list;
    list.name = "list";
    list.about = "List all currently authenticated sessions";
    list.long_about = join_paragraphs({"List all currently authenticated sessions.",
                                       "By username and UUID, that can be used with the start command to "
                                       "authenticate."});
    cmd.subcommands.push_back(list);

    // Defined once and copied into refresh and forget, so both share the id "account" that
    // read_auth looks up. No parser is set because the text may be a UUID or a username; it is
    // passed on undecided.
    Arg account = positional("account", "ACCOUNT", "The UUID of the account or the username as a fallback");
    // Must be set before the copies below are made. It also changes the name shown in help and
    // errors from "[ACCOUNT]" to "<ACCOUNT>".
    account.required = true;

    Command refresh;
    refresh.name = "refresh";
    refresh.about = "Refresh an authenticated session";
    refresh.long_about = join_paragraphs(
        {"Refresh an authenticated session.", "This updates the username if it has been modified.",
         "Note that this procedure is automatically done on game's start, so you don't need to run this before "
         "starting the game with an account. You may want to use this in order to update the database and list the "
         "updated accounts."});
    refresh.args.push_back(account);
    cmd.subcommands.push_back(refresh);

    Command forget;
    forget.name = "forget";
    forget.about = "Forget an authenticated session";
    forget.long_about = join_paragraphs(
        {"Forget an authenticated session.",
         "You'll no longer be able to authenticate with this session when starting the game, you'll have to "
         "authenticate again. If not account is matching the given UUID or username, then the database is not "
         "rewritten, and a warning message is issued, but the exit code is always 0 (success)."});
    forget.args.push_back(account);
    cmd.subcommands.push_back(forget);
    return cmd;
}

// Builds the gen node, whose single subcommand man writes the manual pages.
Command gen_command() {
    Command cmd;
    cmd.name = "gen";
    cmd.about = "Internal tool to generate derived resources from this tool";
    cmd.long_about = join_paragraphs({"Internal tool to generate derived resources from this tool.",
                                      "This subcommand is currently intentionally hidden and unstable, made for "
                                      "distributors."});
    // Only marks the command for what is displayed: find_subcommand doesn't look at it, so gen can
    // still be called by name.
    cmd.hidden = true;
    cmd.subcommand_required = true;
    cmd.help_when_empty = true;

    Command man;
    man.name = "man";
    man.about = "Generate a ROFF manpage from the command line";
    Arg dir = positional("dir", "DIR", "The directory where to generate all the manual pages");
    // read_gen checks for the directory once more and reports a user error if it is absent.
    dir.required = true;
    // Stores a std::filesystem::path, the type read_gen asks for; without it the matches would
    // hold plain text.
    dir.parser = &path_value;
    man.args.push_back(dir);
    // read_gen turns whatever subcommand was chosen into GenManArgs without looking at its name,
    // so a second one added here needs a branch there and an alternative in GenArgs.
    cmd.subcommands.push_back(man);
    return cmd;
}

}  // namespace qls::parse

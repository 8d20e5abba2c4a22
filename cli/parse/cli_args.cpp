#include "parse/cli_args.hpp"

#include "core/endpoints.hpp"
#include "parse/definition.hpp"

namespace qls::parse {
namespace {

// The position of the text in `names` becomes the enumerator, so both lists must keep the same
// order: "system-then-mojang" is found at index 2 and gives StartJvmPolicy::system_then_mojang.
template <class E, std::size_t N>
E enum_of(const std::array<std::string_view, N>& names, std::string_view id, const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    // Reached when the table accepted a text that the name array lacks. The call must not return,
    // since no value follows it.
    definition_fault(id);
}

// An absent value gives nullopt, but an unknown text is still a definition fault. Callers that
// dereference the result at once depend on the option having a default.
template <class E, std::size_t N>
std::optional<E> optional_enum(const Matches& m, const std::array<std::string_view, N>& names, std::string_view id) {
    auto text = m.one<std::string>(id);
    if (!text) return std::nullopt;
    return enum_of<E>(names, id, *text);
}

// For values the table has to supply itself, through a default or a required argument; absence is
// therefore not reported to the user. T must be the exact type that the argument's value parser
// stores.
template <class T>
T required(const Matches& m, std::string_view id) {
    auto v = m.one<T>(id);
    if (!v) definition_fault(id);
    return std::move(*v);
}

StartArgs read_start(const Matches& m) {
    StartArgs a;
    a.version = required<StartVersion>(m, "version");
    a.dry = m.flag("dry");
    a.mc_dir = m.one<std::filesystem::path>("mc_dir");
    a.bin_dir = m.one<std::filesystem::path>("bin_dir");
    a.disable_multiplayer = m.flag("disable_multiplayer");
    a.disable_chat = m.flag("disable_chat");
    a.demo = m.flag("demo");
    a.resolution = m.one<Resolution>("resolution");
    a.no_fix_legacy_quick_play = m.flag("no_fix_legacy_quick_play");
    a.no_fix_legacy_proxy = m.flag("no_fix_legacy_proxy");
    a.no_fix_legacy_merge_sort = m.flag("no_fix_legacy_merge_sort");
    a.no_fix_legacy_resolution = m.flag("no_fix_legacy_resolution");
    a.no_fix_broken_authlib = m.flag("no_fix_broken_authlib");
    a.fix_lwjgl = m.one<std::string>("fix_lwjgl");
    a.fetch_exclude = m.many<std::string>("fetch_exclude");
    a.fetch_exclude_all = m.flag("fetch_exclude_all");
    a.exclude_lib = m.many<maven::Gav>("exclude_lib");
    a.include_natives = m.many<std::filesystem::path>("include_natives");
    a.include_class = m.many<std::filesystem::path>("include_class");
    a.jvm = m.one<std::string>("jvm");
    // Relies on a default in the table; without one, leaving the option out would dereference an
    // empty optional.
    a.jvm_policy = *optional_enum<StartJvmPolicy>(m, jvm_policy_names, "jvm_policy");
    a.jvm_arg = m.many<std::string>("jvm_arg");
    a.join_world = m.one<std::string>("join_world");
    a.join_server = m.one<std::string>("join_server");
    a.join_server_port = required<std::uint16_t>(m, "join_server_port");
    a.join_realms = m.one<std::string>("join_realms");
    a.username = m.one<std::string>("username");
    a.uuid = m.one<Uuid>("uuid");
    a.auth = m.flag("auth");
    return a;
}

SearchArgs read_search(const Matches& m) {
    SearchArgs a;
    a.filter = m.many<std::string>("filter");
    a.kind = *optional_enum<SearchKind>(m, search_kind_names, "kind");
    a.limit = required<std::uint64_t>(m, "limit");
    // Converted one by one and in order, with repeated channels kept.
    for (const auto& c : m.many<std::string>("channel"))
        a.channel.push_back(enum_of<SearchChannel>(search_channel_names, "channel", c));
    // Not dereferenced, unlike the kind: the option has no default, and empty means that no latest
    // version was asked for.
    a.latest = optional_enum<SearchLatestChannel>(m, search_latest_names, "latest");
    a.game_version = m.many<std::string>("game_version");
    return a;
}

// On nullopt `error` is set, so callers can return at once and the outermost one can move the
// error out.
std::optional<std::string> required_text(const Command& cmd, const Matches& m, std::string_view id,
                                         std::optional<ParseExit>& error) {
    auto v = m.one<std::string>(id);
    if (!v) error = argument_error(cmd, "the following required argument was not provided: " + std::string(id));
    return v;
}

// The subcommand's matches, or the parser's error for a missing or unknown name.
const Command* chosen(const Command& cmd, const Matches& m, std::optional<ParseExit>& error) {
    // A non-null result also promises that m.subcommand is set, which lets callers dereference it
    // unchecked. The pointer refers into `cmd`, so it is good only while that tree lives
    // unchanged.
    if (!m.subcommand) {
        error = argument_error(cmd, "a subcommand is required but one was not provided");
        return nullptr;
    }
    const Command* sub = cmd.find_subcommand(m.subcommand_name);
    if (!sub) error = argument_error(cmd, "the subcommand '" + m.subcommand_name + "' wasn't recognized");
    return sub;
}

std::optional<AuthArgs> read_auth(const Command& cmd, const Matches& m, std::optional<ParseExit>& error) {
    const Command* sub = chosen(cmd, m, error);
    if (!sub) return std::nullopt;
    const Matches& sm = *m.subcommand;
    // login and list must return before the account is looked up, as neither defines that
    // argument.
    if (sub->name == "login") return AuthArgs{AuthLoginArgs{sm.flag("no_browser")}};
    if (sub->name == "list") return AuthArgs{AuthListArgs{}};
    auto account = required_text(*sub, sm, "account", error);
    if (!account) return std::nullopt;
    if (sub->name == "refresh") return AuthArgs{AuthRefreshArgs{std::move(*account)}};
    // forget is what remains after the other names. A new auth subcommand needs its own branch
    // above, or it would be read as forget.
    return AuthArgs{AuthForgetArgs{std::move(*account)}};
}

std::optional<GenArgs> read_gen(const Command& cmd, const Matches& m, std::optional<ParseExit>& error) {
    const Command* sub = chosen(cmd, m, error);
    if (!sub) return std::nullopt;
    // The name in `sub` is not tested because man is the only subcommand that gen defines.
    auto dir = m.subcommand->one<std::filesystem::path>("dir");
    if (!dir) {
        error = argument_error(*sub, "the following required argument was not provided: dir");
        return std::nullopt;
    }
    return GenArgs{GenManArgs{std::move(*dir)}};
}

// A setting's value when it is set and not empty. No lookup given means no environment, as
// for the options' own variables.
std::optional<std::string> setting_text(const ParseEnv& env, std::string_view variable) {
    auto text = env.getenv ? env.getenv(variable) : std::nullopt;
    if (text && text->empty()) return std::nullopt;
    return text;
}

ParseExit setting_error(const Command& root, std::string_view variable, const std::string& text,
                        std::string_view expected) {
    return argument_error(root, "invalid value '" + text + "' for the environment variable " +
                                    std::string(variable) + ": " + std::string(expected) + " expected");
}

}  // namespace

expected<CliArgs, ParseExit> from_matches(const Command& root, const Matches& matches) {
    std::optional<ParseExit> error;
    const Command* sub = chosen(root, matches, error);
    // chosen and the read functions set `error` whenever they return nothing, so it can be
    // dereferenced here and below.
    if (!sub) return unexpected(std::move(*error));
    const Matches& sm = *matches.subcommand;

    CliArgs out;
    if (sub->name == "start") {
        out.cmd.value = read_start(sm);
    } else if (sub->name == "search") {
        out.cmd.value = read_search(sm);
    } else if (sub->name == "auth") {
        auto auth = read_auth(*sub, sm, error);
        if (!auth) return unexpected(std::move(*error));
        out.cmd.value = std::move(*auth);
    } else {
        // gen is the fallback branch: a new top-level command needs a test before it.
        auto gen = read_gen(*sub, sm, error);
        if (!gen) return unexpected(std::move(*error));
        out.cmd.value = std::move(*gen);
    }
    // Global options are read from the root matches, not from `sm`, although complete() also
    // copies their definitions into the subcommands. A value given after the subcommand name
    // therefore has to reach the root matches.
    out.verbose = matches.count("verbose");
    out.output = *optional_enum<OutputMode>(matches, output_mode_names, "output");
    out.main_dir = matches.one<std::filesystem::path>("main_dir");
    out.msa_db_file = matches.one<std::filesystem::path>("msa_db_file");
    out.msa_azure_app_id = matches.one<std::string>("msa_azure_app_id");
    return out;
}

expected<CliArgs, ParseExit> parse_command_line(std::string_view bin_name, const std::vector<std::string>& args,
                                                const ParseEnv& env) {
    Command root = cli_command();
    complete(root, bin_name);
    auto matches = parse_args(root, args, env);
    if (!matches) return unexpected(std::move(matches.error()));
    // Settings read only from the environment are checked with the command line, so a bad
    // value stops the run before anything is done.
    for (const HttpTimeoutSetting& setting : http_timeout_settings()) {
        const auto text = setting_text(env, setting.variable);
        if (text && !parse_http_timeout(*text))
            return unexpected(setting_error(root, setting.variable, *text, http_timeout_range()));
    }
    for (const EndpointSetting& setting : endpoint_settings()) {
        const auto text = setting_text(env, setting.variable);
        if (text && !is_endpoint_url(*text))
            return unexpected(setting_error(root, setting.variable, *text, endpoint_url_form));
    }
    return from_matches(root, *matches);
}

}  // namespace qls::parse

/*
 * Carries a parsed command line to the code that runs it. CliArgs is the outer record: it holds
 * the global options and, in CliCmd, a variant whose active alternative tells which command was
 * chosen; auth and gen nest a second variant for their own subcommands. Each enum is paired by
 * position with an array of the texts accepted on the command line, which is how from_matches
 * converts one into the other.
 */
#pragma once
// The typed result of a parse: one record per argument set, field names = argument ids.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/expected.hpp"
#include "core/uuid.hpp"
#include "maven/gav.hpp"
#include "parse/matches.hpp"
#include "parse/parser.hpp"
#include "parse/start_version.hpp"

namespace qls::parse {

// No enumerator here or in the enums below has an explicit value, so they count up from 0 and
// serve as indexes into the name arrays.
enum class OutputMode : std::uint8_t { human, machine };
enum class StartJvmPolicy : std::uint8_t { system, mojang, system_then_mojang, mojang_then_system };
// A new kind needs an enumerator, a text at the same position in search_kind_names with the array
// size raised, and a row in the possible values of the search command.
enum class SearchKind : std::uint8_t {
    mojang, local, fabric, fabric_game, quilt, quilt_game, legacyfabric, legacyfabric_game,
    babric, babric_game, forge, neoforge,
};
enum class SearchChannel : std::uint8_t { release, snapshot, beta, alpha, stable, unstable };
enum class SearchLatestChannel : std::uint8_t { release, snapshot };

// The value texts, in enumeration order.
inline constexpr std::array<std::string_view, 2> output_mode_names{"human", "machine"};
// The texts use dashes where the enumerators use underscores, so they can't be derived from each
// other.
inline constexpr std::array<std::string_view, 4> jvm_policy_names{"system", "mojang", "system-then-mojang",
                                                                  "mojang-then-system"};
// "fabric-game" is at index 3, the value of SearchKind::fabric_game. A size larger than the list
// would compile and leave empty texts at the end.
inline constexpr std::array<std::string_view, 12> search_kind_names{
    "mojang", "local", "fabric", "fabric-game", "quilt", "quilt-game", "legacyfabric", "legacyfabric-game",
    "babric", "babric-game", "forge", "neoforge"};
inline constexpr std::array<std::string_view, 6> search_channel_names{"release", "snapshot", "beta",
                                                                      "alpha", "stable", "unstable"};
inline constexpr std::array<std::string_view, 2> search_latest_names{"release", "snapshot"};

// An empty optional means that neither the user nor the table gave a value.
struct StartArgs {
    StartVersion version;
    bool dry = false;
    std::optional<std::filesystem::path> mc_dir;
    std::optional<std::filesystem::path> bin_dir;
    bool disable_multiplayer = false;
    bool disable_chat = false;
    bool demo = false;
    std::optional<Resolution> resolution;
    bool no_fix_legacy_quick_play = false;
    bool no_fix_legacy_proxy = false;
    bool no_fix_legacy_merge_sort = false;
    bool no_fix_legacy_resolution = false;
    bool no_fix_broken_authlib = false;
    std::optional<std::string> fix_lwjgl;
    std::vector<std::string> fetch_exclude;
    bool fetch_exclude_all = false;
    std::vector<maven::Gav> exclude_lib;
    std::vector<std::filesystem::path> include_natives;
    std::vector<std::filesystem::path> include_class;
    std::optional<std::string> jvm;
    // Like the port below, this initial value is replaced by read_start, so the default that
    // counts is the one in the table.
    StartJvmPolicy jvm_policy = StartJvmPolicy::system_then_mojang;
    std::vector<std::string> jvm_arg;
    std::optional<std::string> join_world;
    std::optional<std::string> join_server;
    std::uint16_t join_server_port = 25565;
    std::optional<std::string> join_realms;
    std::optional<std::string> username;
    std::optional<Uuid> uuid;
    bool auth = false;
};

struct SearchArgs {
    std::vector<std::string> filter;
    SearchKind kind = SearchKind::mojang;
    // The largest value stands for no limit, and equals the default text in the table,
    // 18446744073709551615.
    std::uint64_t limit = UINT64_MAX;
    std::vector<SearchChannel> channel;
    std::optional<SearchLatestChannel> latest;
    std::vector<std::string> game_version;
};

struct AuthLoginArgs {
    bool no_browser = false;
};
// Empty, but needed as a type of its own so that the variant can tell list from the other
// subcommands.
struct AuthListArgs {};
struct AuthRefreshArgs {
    std::string account;
};
// Same content as AuthRefreshArgs; the separate type is what says which action to take.
struct AuthForgetArgs {
    std::string account;
};
struct AuthArgs {
    std::variant<AuthLoginArgs, AuthListArgs, AuthRefreshArgs, AuthForgetArgs> cmd;
};

struct GenManArgs {
    std::filesystem::path dir;
};
struct GenArgs {
    std::variant<GenManArgs> cmd;
};

struct CliCmd {
    // A default-constructed value holds StartArgs, the first alternative, so that one alone
    // doesn't prove that start was chosen.
    std::variant<StartArgs, SearchArgs, AuthArgs, GenArgs> value;
};

struct CliArgs {
    std::uint8_t verbose = 0;
    OutputMode output = OutputMode::human;
    std::optional<std::filesystem::path> main_dir;
    std::optional<std::filesystem::path> msa_db_file;
    std::optional<std::string> msa_azure_app_id;
    CliCmd cmd;
};

// Reads the matches of a parse over `root` (completed) into the records.
expected<CliArgs, ParseExit> from_matches(const Command& root, const Matches& matches);

// Builds and completes the definition with the program's file name, parses `args` (without the
// program name) and reads the records.
expected<CliArgs, ParseExit> parse_command_line(std::string_view bin_name, const std::vector<std::string>& args,
                                                const ParseEnv& env);

}  // namespace qls::parse

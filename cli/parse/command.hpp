#pragma once
// The declarative command-line table: commands, their arguments and the settings the parser,
// the help and the manual pages read. Built once by the definition, never changed by parsing.
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"

namespace qls::parse {

// Turns one value text into the typed value stored in the matches, or an error text.
using ValueParser = expected<std::any, std::string> (*)(std::string_view);

struct PossibleValue {
    std::string name;
    std::string help;
};

enum class ArgAction {
    flag,    // no value; true when given
    count,   // no value; each occurrence adds one, saturating at 255
    value,   // one value, one occurrence
    append,  // one value per occurrence (after splitting at the delimiter)
};

struct Arg {
    std::string id;
    char short_name = 0;
    std::string long_name;
    bool positional = false;
    bool required = false;      // positionals only
    bool many_values = false;   // a positional that takes every remaining word
    ArgAction action = ArgAction::value;
    std::string value_name;
    std::optional<std::string> default_value;
    bool hide_default = false;
    std::string env;
    std::vector<PossibleValue> possible_values;
    ValueParser parser = nullptr;  // nullptr: the text itself
    char delimiter = 0;            // 0: none
    std::vector<std::string> conflicts;  // ids
    std::vector<std::string> requires_;  // ids
    int display_order = 999;
    bool global = false;
    std::string help;       // short help
    std::string long_help;  // empty: the short one

    bool takes_value() const { return action == ArgAction::value || action == ArgAction::append; }
    bool repeatable() const { return action == ArgAction::count || action == ArgAction::append; }
};

struct Command {
    std::string name;
    std::string about;
    std::string long_about;  // empty: the short one
    std::string version;
    std::string long_version;
    std::string author;
    bool hidden = false;
    bool subcommand_required = false;
    bool help_when_empty = false;  // nothing after the command: show its help (as an error)
    std::vector<Arg> args;
    std::vector<Command> subcommands;

    // Filled by complete(): "quillstone-auth-login" and "quillstone auth login".
    std::string display_name;
    std::string bin_name;

    const Arg* find_arg(std::string_view id) const;
    const Command* find_subcommand(std::string_view name) const;
};

// Fills the display and usage names of the whole tree and copies the global arguments of each
// command into its subcommands, as parsing and manual pages both need.
void complete(Command& root, std::string_view bin_name);

// "--name <VALUE>", "-v", "[VERSION]"... as help and errors name an argument.
std::string arg_display(const Arg& arg);

}  // namespace qls::parse

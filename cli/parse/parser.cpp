#include "parse/parser.hpp"

#include <algorithm>

#include "core/false_positive.hpp"
#include "parse/help.hpp"

namespace qls::parse {
namespace {

// GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
QLS_IGNORE_GCC_WARNING("-Wrestrict")
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }
QLS_IGNORE_GCC_WARNING_END

class Parser {
public:
    Parser(const Command& root, const std::vector<std::string>& args, const ParseEnv& env)
        : root_(root), args_(args), env_(env) {}

    expected<Matches, ParseExit> run();

private:
    // One level of the command path with its matches.
    struct Level {
        const Command* cmd;
        // Points at root_matches_ or at a Matches owned by its parent's unique_ptr, so it stays
        // valid when path_ reallocates.
        Matches* matches;
        // Counts the positionals already filled; it does not move past one that takes many values.
        std::size_t next_positional = 0;
        std::size_t tokens = 0;  // tokens read after the command's name
    };

    // `i` is the main loop's index, passed by reference so that an option taking the next token as
    // its value can make the loop skip that token.
    std::optional<ParseExit> long_option(std::string_view body, std::size_t& i);
    std::optional<ParseExit> short_cluster(std::string_view body, std::size_t& i);
    std::optional<ParseExit> word(std::string_view tok, bool after_dashes);
    std::optional<ParseExit> occurrence(const Arg& arg, std::optional<std::string_view> value, std::size_t& i,
                                        std::string_view shown);
    std::optional<ParseExit> store(const Arg& arg, std::string_view text, ValueSource source, std::string_view origin);
    std::optional<ParseExit> finish();

    // A global goes to the root matches even when typed after a subcommand; anything else goes to
    // the deepest level reached so far.
    Matches& target(const Arg& arg) { return arg.global ? root_matches_ : *level().matches; }
    Level& level() { return path_.back(); }
    const Arg* find_long(std::string_view name) const;
    const Arg* find_short(char c) const;
    ParseExit error(std::string_view message) { return argument_error(*level().cmd, message); }

    const Command& root_;
    const std::vector<std::string>& args_;
    const ParseEnv& env_;
    Matches root_matches_;
    std::vector<Level> path_;
    // Index of the token the main loop is handling. It stays on the option itself when the value
    // comes from the token after it, and keeps its last value during finish().
    std::size_t position_ = 0;
};

// Searches the deepest command only, so a global option is recognised after a subcommand only if
// that command's own list holds it too.
const Arg* Parser::find_long(std::string_view name) const {
    for (const auto& a : path_.back().cmd->args)
        if (!a.positional && !a.long_name.empty() && a.long_name == name) return &a;
    return nullptr;
}

const Arg* Parser::find_short(char c) const {
    for (const auto& a : path_.back().cmd->args)
        if (!a.positional && a.short_name == c) return &a;
    return nullptr;
}

expected<Matches, ParseExit> Parser::run() {
    path_.push_back(Level{&root_, &root_matches_});
    bool after_dashes = false;
    for (std::size_t i = 0; i < args_.size(); ++i) {
        position_ = i;
        std::string_view tok = args_[i];
        // Counted before the token is handled, so a subcommand's name counts for its parent. For
        // `start` alone, the root ends with 1 token and the new level with 0.
        ++level().tokens;
        std::optional<ParseExit> exit;
        // Only the first `--` is dropped; a later one is an ordinary word.
        if (!after_dashes && tok == "--") {
            after_dashes = true;
            continue;
        }
        // The double dash is tested first because such a token would also pass the single-dash
        // test. A lone `-` fails both and is read as a word.
        if (!after_dashes && tok.starts_with("--")) {
            exit = long_option(tok.substr(2), i);
        } else if (!after_dashes && tok.size() > 1 && tok.front() == '-') {
            exit = short_cluster(tok.substr(1), i);
        } else {
            exit = word(tok, after_dashes);
        }
        if (exit) return unexpected(std::move(*exit));
    }
    if (auto exit = finish()) return unexpected(std::move(*exit));
    return std::move(root_matches_);
}

std::optional<ParseExit> Parser::long_option(std::string_view body, std::size_t& i) {
    std::string_view name = body;
    std::optional<std::string_view> value;
    // Only the first '=' splits: `--a=b=c` gives the value `b=c`. `--a=` gives an empty value,
    // which differs from no value at all.
    if (std::size_t eq = body.find('='); eq != std::string_view::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
    }
    // Tried before the command's own options, and ends the run at once, so mistakes further along
    // the line go unreported. With `=value` attached the name goes to the normal lookup instead.
    if (name == "help" && !value) return ParseExit{render_help(*level().cmd, env_.width, true), 0};
    // Built in only at the root, and only if it has a version; after a subcommand the name is
    // looked up like any other option.
    if (name == "version" && !value && level().cmd == &root_ && !root_.version.empty())
        return ParseExit{root_.name + " " + root_.long_version + "\n", 0};
    const Arg* arg = find_long(name);
    if (!arg) return error("unexpected argument " + quoted("--" + std::string(name)));
    return occurrence(*arg, value, i, "--" + std::string(name));
}

std::optional<ParseExit> Parser::short_cluster(std::string_view body, std::size_t& i) {
    for (std::size_t k = 0; k < body.size(); ++k) {
        char c = body[k];
        if (c == 'h') return ParseExit{render_help(*level().cmd, env_.width, false), 0};
        if (c == 'V' && level().cmd == &root_ && !root_.version.empty())
            return ParseExit{root_.name + " " + root_.version + "\n", 0};
        const Arg* arg = find_short(c);
        // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
        QLS_IGNORE_GCC_WARNING("-Wrestrict")
        if (!arg) {
            std::string shown = quoted("-" + std::string(1, c));
            if (body.size() > 1) shown += " (in " + quoted("-" + std::string(body)) + ")";
            return error("unexpected argument " + shown);
        }
        std::string shown = "-" + std::string(1, c);
        QLS_IGNORE_GCC_WARNING_END
        if (arg->takes_value()) {
            std::string_view rest = body.substr(k + 1);
            if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
            std::optional<std::string_view> value;
            if (k + 1 < body.size()) value = rest;
            return occurrence(*arg, value, i, shown);
        }
        if (k + 1 < body.size() && body[k + 1] == '=')
            return error("the flag " + quoted(shown) + " takes no value, but " + quoted(body.substr(k + 2)) +
                         " was given");
        if (auto exit = occurrence(*arg, std::nullopt, i, shown)) return exit;
    }
    return std::nullopt;
}

std::optional<ParseExit> Parser::occurrence(const Arg& arg, std::optional<std::string_view> value, std::size_t& i,
                                            std::string_view shown) {
    Matches& m = target(arg);
    auto it = m.args.find(arg.id);
    bool seen = it != m.args.end() && it->second.source == ValueSource::command_line;
    // As globals share the root matches, giving one before and again after a subcommand also
    // counts as a repeat.
    if (seen && !arg.repeatable())
        return error("the argument " + quoted(arg_display(arg)) + " cannot be given more than once");

    if (!arg.takes_value()) {
        if (value)
            return error("the flag " + quoted(shown) + " takes no value, but " + quoted(*value) + " was given");
        MatchedArg& ma = m.args[arg.id];
        // The first occurrence starts a fresh entry and fixes first_position; later ones only
        // raise the count.
        if (!seen) ma = MatchedArg{ValueSource::command_line, 0, position_, {}, {}};
        ++ma.occurrences;
        // The count is stored as the uint8_t that count() reads and stops at 255, since a 256th
        // occurrence would otherwise wrap to 0. The value is replaced, not appended, because one()
        // treats more than one value as a fault.
        if (arg.action == ArgAction::count) {
            auto n = static_cast<unsigned>(std::min(ma.occurrences, 255u));
            ma.values = {std::any(static_cast<std::uint8_t>(n))};
        } else {
            ma.values = {std::any(true)};
        }
        return std::nullopt;
    }

    if (!value) {
        // A following word that looks like an option is not taken as a value.
        bool next_usable = i + 1 < args_.size() && !(args_[i + 1].size() > 1 && args_[i + 1].front() == '-');
        // A lone `-` or an empty token does count as a value. A negative number has to be
        // attached, as in `--n=-5`, because `-5` on its own looks like an option.
        if (!next_usable)
            return error("the argument " + quoted(arg_display(arg)) + " needs a value, but none was given");
        ++i;
        value = args_[i];
    }
    return store(arg, *value, ValueSource::command_line, {});
}

// Splits the text at the delimiter, then checks and converts each piece in turn. A bad piece ends
// the parse, even though the pieces before it are already in the entry.
std::optional<ParseExit> Parser::store(const Arg& arg, std::string_view text, ValueSource source,
                                       std::string_view origin) {
    Matches& m = target(arg);
    MatchedArg& ma = m.args[arg.id];
    // A new entry starts out as default_value, so text from another source resets it and sets its
    // source and position. Further text from the same source is appended.
    if (ma.source != source) ma = MatchedArg{source, 0, position_, {}, {}};
    ++ma.occurrences;

    std::vector<std::string_view> pieces;
    // Empty pieces are kept: with ',' as delimiter, `a,,b` gives three pieces and an empty text
    // gives one.
    if (arg.delimiter) {
        std::size_t start = 0;
        while (true) {
            std::size_t d = text.find(arg.delimiter, start);
            pieces.push_back(text.substr(start, d == std::string_view::npos ? std::string_view::npos : d - start));
            if (d == std::string_view::npos) break;
            start = d + 1;
        }
    } else {
        pieces.push_back(text);
    }
    for (std::string_view piece : pieces) {
        std::string where = quoted(arg_display(arg));
        if (!origin.empty()) where += " (from the environment variable " + std::string(origin) + ")";
        if (!arg.possible_values.empty()) {
            // The comparison is exact, case included, and is made on the text before the
            // argument's parser sees it.
            bool known = std::any_of(arg.possible_values.begin(), arg.possible_values.end(),
                                     [&](const PossibleValue& pv) { return pv.name == piece; });
            if (!known) {
                std::string names;
                for (const auto& pv : arg.possible_values) names += (names.empty() ? "" : ", ") + pv.name;
                return error("invalid value " + quoted(piece) + " for " + where + "\n  [possible values: " + names +
                             "]");
            }
        }
        // Without a parser the value stays a std::string and has to be read as that type, since
        // cast() accepts only the exact type stored.
        std::any value = std::string(piece);
        if (arg.parser) {
            auto parsed = arg.parser(piece);
            if (!parsed) return error("invalid value " + quoted(piece) + " for " + where + ": " + parsed.error());
            value = std::move(*parsed);
        }
        ma.raw.emplace_back(piece);
        ma.values.push_back(std::move(value));
    }
    return std::nullopt;
}

std::optional<ParseExit> Parser::word(std::string_view tok, bool after_dashes) {
    Level& lv = level();
    // After `--` a word is never taken as a subcommand name, even where the command has
    // subcommands; it goes to the positionals.
    if (!lv.cmd->subcommands.empty() && !after_dashes) {
        const Command* sub = lv.cmd->find_subcommand(tok);
        if (!sub) return error("the subcommand " + quoted(tok) + " wasn't recognized");
        lv.matches->subcommand_name = sub->name;
        lv.matches->subcommand = std::make_unique<Matches>();
        // Growing path_ can leave `lv` dangling, so nothing may use it after this call. From here
        // on, options are looked up in the subcommand.
        path_.push_back(Level{sub, lv.matches->subcommand.get()});
        return std::nullopt;
    }
    std::vector<const Arg*> positionals;
    for (const auto& a : lv.cmd->args)
        if (a.positional) positionals.push_back(&a);
    if (lv.next_positional >= positionals.size()) return error("unexpected argument " + quoted(tok));
    const Arg* arg = positionals[lv.next_positional];
    // A positional with many values keeps its place and takes every later word at this level, so
    // it has to be the last one.
    if (!arg->many_values) ++lv.next_positional;
    return store(*arg, tok, ValueSource::command_line, {});
}

std::optional<ParseExit> Parser::finish() {
    const Command& last = *level().cmd;
    if (!last.subcommands.empty()) {
        bool nothing = level().tokens == 0;
        if (path_.size() == 1) {
            // The bare program shows its help, unless a global option's variable says more.
            for (const auto& a : root_.args)
                if (!a.env.empty() && env_.getenv && env_.getenv(a.env)) nothing = false;
        }
        // Any token at this level counts as something given: a bare program gets its help, while
        // one given only a flag gets the error. Both end with code 2.
        if (nothing && last.help_when_empty) return ParseExit{render_help(last, env_.width, false), 2};
        return error("a subcommand is required but one was not provided");
    }

    // Environment values, then defaults, for every level; globals live in the root matches.
    for (Level& lv : path_) {
        for (const auto& a : lv.cmd->args) {
            // A global listed again in a subcommand is handled once, through the root's own
            // definition.
            if (a.global && lv.cmd != &root_) continue;
            Matches& m = a.global ? root_matches_ : *lv.matches;
            // An entry already present wins, which puts the command line before the environment
            // and the environment before the default.
            if (m.find(a.id)) continue;
            std::optional<std::string> env_value;
            if (!a.env.empty() && env_.getenv) env_value = env_.getenv(a.env);
            if (env_value) {
                // The variable's text goes through the argument's parser, so a flag with a
                // variable needs one that yields bool, and a counted flag one that yields uint8_t.
                // A plain string stored here would end the later flag() or count() in
                // definition_fault().
                if (a.action == ArgAction::flag || a.action == ArgAction::count) {
                    // A counted flag's variable holds the count itself.
                    Arg as_value = a;
                    as_value.action = ArgAction::value;
                    if (auto exit = store(as_value, *env_value, ValueSource::env, a.env)) return exit;
                } else if (auto exit = store(a, *env_value, ValueSource::env, a.env)) {
                    return exit;
                }
                continue;
            }
            if (a.default_value) {
                // Defaults take the same path as typed text, so they are split, checked and
                // parsed, and a malformed one ends the run with an argument error.
                if (auto exit = store(a, *a.default_value, ValueSource::default_value, {})) return exit;
                continue;
            }
            // Reached only when no source gave a value. The error is built from this level's
            // command, not the deepest one, so the usage line belongs to the command that declares
            // the positional.
            if (a.positional && a.required)
                return argument_error(*lv.cmd, "the following required argument was not provided: " + a.id);
        }
    }

    // Relations count only what the user gave: defaults neither conflict nor satisfy.
    for (Level& lv : path_) {
        for (const auto& a : lv.cmd->args) {
            const Matches& m = a.global ? root_matches_ : *lv.matches;
            const MatchedArg* ma = m.find(a.id);
            if (!ma || ma->source == ValueSource::default_value) continue;
            for (const auto& other_id : a.conflicts) {
                const MatchedArg* other = m.find(other_id);
                if (!other || other->source == ValueSource::default_value) continue;
                const Arg* other_arg = lv.cmd->find_arg(other_id);
                // The message names the arguments in the order they were given. If `a` stands at
                // token 3 and the other at token 0, the other comes first, whichever of them lists
                // the conflict; on a tie `a` does.
                const Arg* first = ma->first_position <= other->first_position ? &a : other_arg;
                const Arg* second = first == &a ? other_arg : &a;
                return argument_error(*lv.cmd, "the argument " + quoted(arg_display(*first)) +
                                                   " cannot be used with " + quoted(arg_display(*second)));
            }
            for (const auto& req_id : a.requires_) {
                const MatchedArg* req = m.find(req_id);
                if (req && req->source != ValueSource::default_value) continue;
                // The definition is dereferenced for the message, so each id in requires_ must
                // name an argument of the same command.
                const Arg* req_arg = lv.cmd->find_arg(req_id);
                return argument_error(*lv.cmd, "the argument " + quoted(arg_display(a)) + " requires " +
                                                   quoted(arg_display(*req_arg)) + ", which was not given");
            }
        }
    }
    return std::nullopt;
}

}  // namespace

ParseExit argument_error(const Command& cmd, std::string_view message) {
    return ParseExit{"error: " + std::string(message) + "\n\nUsage: " + usage(cmd) +
                         "\n\nFor more information, try '--help'.\n",
                     2};
}

expected<Matches, ParseExit> parse_args(const Command& root, const std::vector<std::string>& args,
                                        const ParseEnv& env) {
    return Parser(root, args, env).run();
}

}  // namespace qls::parse

#include "parse/help.hpp"

#include <algorithm>
#include <cctype>

#include "core/false_positive.hpp"

namespace qls::parse {
namespace {

// Column where a text starts when it stands below its label; both help forms use it.
constexpr std::size_t next_line_indent = 10;

// A short letter wins over the long name and ignores case, so `-u, --username` sorts under "u".
// The cast to unsigned char is needed because tolower() is undefined for negative char values.
std::string sort_key(const Arg& a) {
    if (a.short_name) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(a.short_name))));
    return a.long_name;
}

// Column text of an option: "  -k, --kind <KIND>" / "      --dry" / "  -v...".
std::string option_label(const Arg& a) {
    std::string s = "  ";
    if (a.short_name) {
        s += '-';
        s += a.short_name;
        if (!a.long_name.empty()) s += ", ";
    } else {
        // Four spaces take the place of "-k, ", so long names line up whether or not there is a
        // short one.
        s += "    ";
    }
    if (!a.long_name.empty()) s += "--" + a.long_name;
    if (a.takes_value()) s += " <" + a.value_name + ">";
    if (a.action == ArgAction::count) s += "...";
    return s;
}

std::string possible_names(const Arg& a) {
    std::string s;
    for (const auto& pv : a.possible_values) {
        if (!s.empty()) s += ", ";
        s += pv.name;
    }
    return s;
}

// Both texts are finished when an item is made, so the section writer only has to place and wrap
// them.
struct Item {
    std::string label;
    std::string help;       // short form with its annotations
    std::string long_text;  // long form, paragraphs separated by "\n\n", annotations included
};

Item make_item(const Arg& a) {
    Item it;
    it.label = a.positional ? "  " + arg_display(a) : option_label(a);
    it.help = a.help;
    std::string notes;
    if (!a.env.empty()) notes += " [env: " + a.env + "]";
    if (a.default_value && !a.hide_default) notes += " [default: " + *a.default_value + "]";
    if (!a.possible_values.empty()) notes += " [possible values: " + possible_names(a) + "]";
    it.help += notes;

    it.long_text = a.long_help.empty() ? a.help : a.long_help;
    if (!a.possible_values.empty()) {
        it.long_text += "\n\nPossible values:";
        for (const auto& pv : a.possible_values) it.long_text += "\n- " + pv.name + ": " + pv.help;
    }
    std::string tail;
    if (!a.env.empty()) tail += "[env: " + a.env + "]";
    // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
    QLS_IGNORE_GCC_WARNING("-Wrestrict")
    if (a.default_value && !a.hide_default) tail += (tail.empty() ? "" : "\n") + ("[default: " + *a.default_value + "]");
    QLS_IGNORE_GCC_WARNING_END
    if (!tail.empty()) it.long_text += "\n\n" + tail;
    return it;
}

Item builtin(std::string label, std::string help) { return Item{std::move(label), help, help}; }

// Decides whether the short help points to '--help'. Env and default notes do not count, as the
// short form shows them too.
bool has_long_texts(const Command& cmd) {
    if (!cmd.long_about.empty()) return true;
    for (const auto& a : cmd.args)
        if (!a.long_help.empty() || !a.possible_values.empty()) return true;
    return false;
}

// Lines of a long text: paragraph by paragraph, each line of a paragraph wrapped on its own
// (lists such as the possible values keep their lines), wrapped at `indent`.
void append_long(std::string& out, std::string_view text, std::size_t indent, std::size_t width) {
    bool first_par = true;
    for (auto par : paragraphs(text)) {
        if (!first_par) out += "\n";
        first_par = false;
        std::size_t start = 0;
        while (start <= par.size()) {
            std::size_t nl = par.find('\n', start);
            std::string_view line = par.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            // Wrapped lines of a list entry align with its text, two columns past the dash.
            std::size_t hang = line.starts_with("- ") ? 2 : 0;
            out.append(indent, ' ');
            out += wrap(line, indent + hang, width);
            out += "\n";
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }
}

void append_section(std::string& out, std::string_view title, const std::vector<Item>& items, std::size_t width,
                    bool long_form) {
    if (items.empty()) return;
    out += "\n";
    out += title;
    out += ":\n";
    std::size_t label_width = 0;
    for (const auto& it : items) label_width = std::max(label_width, it.label.size());
    std::size_t column = label_width + 2;
    // The widest label of `start` has 32 characters, so the column is 34. At width 80 that is
    // within the limit of 40 and the texts stand beside the labels; at width 60 the limit is 30
    // and they move below.
    bool next_line = long_form || column > width / 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (next_line) {
            if (long_form && i > 0) out += "\n";
            out += it.label;
            out += "\n";
            if (long_form) {
                append_long(out, it.long_text, next_line_indent, width);
            } else {
                out.append(next_line_indent, ' ');
                out += wrap(it.help, next_line_indent, width);
                out += "\n";
            }
        } else {
            out += it.label;
            out.append(column - it.label.size(), ' ');
            out += wrap(it.help, column, width);
            out += "\n";
        }
    }
}

}  // namespace

// The pieces are views into `text`, which must outlive them. Empty input gives one empty piece,
// not none.
std::vector<std::string_view> paragraphs(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t sep = text.find("\n\n", start);
        out.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos) break;
        start = sep + 2;
    }
    return out;
}

// The caller must already have written `indent` columns; the result has no leading indent and no
// final newline. Runs of spaces collapse into one. A "\n" counts as part of a word, so
// append_long() splits lines beforehand.
std::string wrap(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t col = indent;
    bool line_empty = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t space = text.find(' ', pos);
        std::string_view word = text.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
        pos = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) continue;
        // With indent 10 and width 20, "alpha beta" ends exactly at 20 and stays on one line. A
        // word too long for any line is kept whole on its own.
        if (!line_empty && col + 1 + word.size() > width) {
            out += "\n";
            out.append(indent, ' ');
            col = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++col;
        }
        out += word;
        col += word.size();
        line_empty = false;
    }
    return out;
}

std::size_t clamp_width(std::size_t columns) { return std::min<std::size_t>(columns, 140); }

// The pointers refer to cmd.args and go stale if that vector changes. Options with equal order and
// key keep their declaration order.
std::vector<const Arg*> ordered_options(const Command& cmd) {
    std::vector<const Arg*> out;
    for (const auto& a : cmd.args)
        if (!a.positional) out.push_back(&a);
    std::stable_sort(out.begin(), out.end(), [](const Arg* x, const Arg* y) {
        if (x->display_order != y->display_order) return x->display_order < y->display_order;
        return sort_key(*x) < sort_key(*y);
    });
    return out;
}

std::string usage(const Command& cmd) {
    std::string s = cmd.bin_name + " [OPTIONS]";  // -h is always there
    // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
    QLS_IGNORE_GCC_WARNING("-Wrestrict")
    for (const auto& a : cmd.args)
        if (a.positional) s += " " + arg_display(a);
    QLS_IGNORE_GCC_WARNING_END
    if (!cmd.subcommands.empty()) s += cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return s;
}

std::string render_help(const Command& cmd, std::size_t width, bool long_form) {
    std::string out;
    // Both branches are members of cmd, so the view never refers to a temporary.
    std::string_view about = long_form && !cmd.long_about.empty() ? cmd.long_about : cmd.about;
    if (!about.empty()) {
        for (auto par : paragraphs(about)) {
            if (!out.empty()) out += "\n";
            out += wrap(par, 0, width);
            out += "\n";
        }
        out += "\n";
    }
    out += "Usage: " + usage(cmd) + "\n";

    std::vector<Item> commands;
    // Hidden subcommands are left out here too, so a long hidden name does not widen the column.
    std::size_t name_width = 0;
    for (const auto& sub : cmd.subcommands)
        if (!sub.hidden) name_width = std::max(name_width, sub.name.size());
    for (const auto& sub : cmd.subcommands)
        if (!sub.hidden) {
            std::string label = "  " + sub.name;
            label.append(name_width - sub.name.size(), ' ');
            commands.push_back(builtin(label, sub.about));
        }
    // Commands stay in two columns: their abouts are one short line each.
    append_section(out, "Commands", commands, width, false);

    std::vector<Item> positionals;
    for (const auto& a : cmd.args)
        if (a.positional) positionals.push_back(make_item(a));
    append_section(out, "Arguments", positionals, width, long_form);

    std::vector<Item> options;
    for (const Arg* a : ordered_options(cmd)) options.push_back(make_item(*a));
    // Added after the sorting, so the built-in options close the list whatever the display orders
    // are.
    options.push_back(builtin("  -h, --help", long_form || !has_long_texts(cmd) ? "Print help"
                                                                                 : "Print help (see more with '--help')"));
    if (!cmd.version.empty()) options.push_back(builtin("  -V, --version", "Print version"));
    append_section(out, "Options", options, width, long_form);
    return out;
}

}  // namespace qls::parse

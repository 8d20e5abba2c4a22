/*
 * Looks up entries of the command table and fills in what depends on a command's place in the
 * tree. The find functions return pointers into the vectors, which adding an element can
 * invalidate.
 */
#include "parse/command.hpp"

namespace qls::parse {

const Arg* Command::find_arg(std::string_view id) const {
    for (const auto& a : args)
        if (a.id == id) return &a;
    return nullptr;
}

const Command* Command::find_subcommand(std::string_view n) const {
    for (const auto& c : subcommands)
        if (c.name == n) return &c;
    return nullptr;
}

namespace {

void complete_children(Command& cmd) {
    for (auto& sub : cmd.subcommands) {
        sub.display_name = cmd.display_name + "-" + sub.name;
        sub.bin_name = cmd.bin_name + " " + sub.name;
        // Copying before the recursion passes a global option down level by level, from the root
        // to auth and then to login. An argument already present under the same id is kept, so
        // completing twice adds no duplicates.
        for (const auto& a : cmd.args)
            if (a.global && !sub.find_arg(a.id)) sub.args.push_back(a);
        complete_children(sub);
    }
}

}  // namespace

void complete(Command& root, std::string_view bin_name) {
    root.display_name = root.name;
    root.bin_name = std::string(bin_name);
    complete_children(root);
}

std::string arg_display(const Arg& arg) {
    if (arg.positional) {
        std::string v = arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
        if (arg.many_values) v += "...";
        return v;
    }
    std::string s = arg.long_name.empty() ? std::string("-") + arg.short_name : "--" + arg.long_name;
    if (arg.takes_value() && !arg.value_name.empty()) s += " <" + arg.value_name + ">";
    return s;
}

}  // namespace qls::parse

#pragma once
// Usage line and help screens of a completed command, wrapped to a width.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parse/command.hpp"

namespace qls::parse {

// "quillstone start [OPTIONS] [VERSION]".
std::string usage(const Command& cmd);
// What -h shows (`long_form` false) and what --help shows (true).
std::string render_help(const Command& cmd, std::size_t width, bool long_form);

// The command's options in help order: display order, then short flag (lower-cased) or long
// name; positionals and the built-in flags are not included.
std::vector<const Arg*> ordered_options(const Command& cmd);
// Paragraphs of a text separated by an empty line.
std::vector<std::string_view> paragraphs(std::string_view text);
// Greedy word wrap of one paragraph; every line after the first starts with `indent` spaces,
// the first is assumed to be at column `indent` already.
std::string wrap(std::string_view text, std::size_t indent, std::size_t width);

// The help width: the terminal's, else COLUMNS, else 100, never above 140.
std::size_t clamp_width(std::size_t terminal_columns);

}  // namespace qls::parse

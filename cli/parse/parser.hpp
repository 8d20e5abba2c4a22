#pragma once
// The command-line parser over a completed Command table.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "parse/command.hpp"
#include "parse/matches.hpp"

namespace qls::parse {

struct ParseEnv {
    std::size_t width = 100;  // help width, already clamped
    std::function<std::optional<std::string>(std::string_view)> getenv;
};

// The end of a run decided by the parser: help and version (code 0, standard output),
// argument errors and help shown for nothing given (code 2, standard error).
struct ParseExit {
    std::string text;
    int code = 2;
};

// `args` excludes the program name. `root` must have been through complete().
expected<Matches, ParseExit> parse_args(const Command& root, const std::vector<std::string>& args, const ParseEnv& env);

// "error: <message>", the usage line of `cmd` and the pointer to --help.
ParseExit argument_error(const Command& cmd, std::string_view message);

}  // namespace qls::parse

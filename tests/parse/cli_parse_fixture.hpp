/*
 * Bundles arguments, environment and help width into one value and passes them to
 * parse_command_line, so a test never depends on the variables of the process that runs it.
 */
#pragma once
// Runs the real definition over a command line with a chosen environment.
#include <map>
#include <string>
#include <vector>

#include "parse/cli_args.hpp"

namespace qls_test {

struct CliRun {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::size_t width = 100;

    qls::expected<qls::parse::CliArgs, qls::parse::ParseExit> run() const {
        qls::parse::ParseEnv penv;
        penv.width = width;
        auto vars = env;
        // The lambda holds its own copy of the map. A name that isn't in it reads as unset, while
        // an empty value is still passed on.
        penv.getenv = [vars](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        return qls::parse::parse_command_line("quillstone", args, penv);
    }
};

inline qls::expected<qls::parse::CliArgs, qls::parse::ParseExit> parse(std::vector<std::string> args,
                                                                       std::map<std::string, std::string> env = {}) {
    return CliRun{std::move(args), std::move(env)}.run();
}

}  // namespace qls_test

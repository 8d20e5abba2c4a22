// quillstone: parses the command line, sets up the run and runs exactly one command.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "auth/auth.hpp"
#include "cmd/gen_man.hpp"
#include "cmd/interrupt.hpp"
#include "cmd/startup.hpp"
#include "core/invariant.hpp"
#include "parse/cli_args.hpp"
#include "parse/console_width.hpp"
#include "search/search.hpp"
#include "start/running_game.hpp"
#include "start/start_command.hpp"
#include "platform/known_folders.hpp"

namespace {

using namespace qls;

// An unset variable gives nothing, a set but empty one an empty string. The name is copied because
// getenv needs a terminating null, which a string_view does not promise.
std::optional<std::string> read_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

// Writes by size, so null bytes do not cut the text short, and flushes at once.
void put(std::FILE* f, const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

int run_command(cmd::Cli& cli, const parse::CliCmd& command) {
    return std::visit(
        [&cli](const auto& args) -> int {
            using Args = std::decay_t<decltype(args)>;
            if constexpr (std::is_same_v<Args, parse::GenArgs>) {
                // std::get throws if GenArgs holds another alternative, so a further generator
                // needs its own dispatch here.
                return cmd::gen_man(cli, std::get<parse::GenManArgs>(args.cmd));
            } else if constexpr (std::is_same_v<Args, parse::SearchArgs>) {
                return search::main(cli, args);
            } else if constexpr (std::is_same_v<Args, parse::StartArgs>) {
                return start::main(cli, args);
            } else {
                // Takes each alternative not named above; a new command needs its own branch
                // unless auth::main is to handle it.
                return auth::main(cli, args);
            }
        },
        command.value);
}

}  // namespace

int main(int argc, char** argv) {
    report_out_of_memory_on_terminate();
    // With argc at 0 both ends are argv, which gives an empty list rather than a range that runs
    // backwards.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string bin = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "quillstone";
    // A path that ends in a slash has an empty file name.
    if (bin.empty()) bin = "quillstone";
    parse::ParseEnv env{parse::help_width(), read_env};

    auto parsed = parse::parse_command_line(bin, args, env);
    if (!parsed) {
        // A parse can end the run without being a failure: with code 0 its text goes to standard
        // output, otherwise to standard error.
        put(parsed.error().code == 0 ? stdout : stderr, parsed.error().text);
        return parsed.error().code;
    }
    const parse::CliArgs& cli_args = *parsed;

    // The game is killed before the process ends on Ctrl-C; the slot's lock is only ever
    // held for short steps, so the hook never waits long.
    cmd::set_interrupt_hook([] { (void)start::kill_running_game(); });
    // Started after the hook is set, so the thread cannot handle an interrupt while the hook is
    // still absent.
    if (auto started = cmd::start_ctrl_c_thread(); !started)
        broken_invariant("cannot install the Ctrl-C handling: " + started.error().text());

    const bool machine = cli_args.output == parse::OutputMode::machine;
    auto out = output::Output::for_process(machine ? output::Mode::Machine : output::Mode::Human, cli_args.verbose);
    // out is moved into the context here; later messages go through cli->out.
    std::optional<cmd::Cli> cli = cmd::settle_cli(cli_args, std::move(out), &platform::default_main_dir);
    if (!cli) return 1;
    cmd::warn_legacy_files(*cli);
    return run_command(*cli, cli_args.cmd);
}

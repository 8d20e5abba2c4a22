// quillstone: parses the command line and runs the chosen command.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gen/man.hpp"
#include "parse/cli_args.hpp"
#include "parse/console_width.hpp"
#include "parse/definition.hpp"

namespace {

using namespace qls;

std::optional<std::string> read_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

void put(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// Until the output layer lands, the few lines `gen man` prints are written here in its two forms.
void report(bool machine, const std::string& code, const std::string& arg, const char* tag, const std::string& text) {
    if (machine) put(stdout, code + (arg.empty() ? "" : "\t" + arg) + "\n");
    else put(stdout, std::string("[") + tag + "] " + text + "\n");
}

int run_gen_man(const parse::CliArgs& cli, const parse::GenManArgs& args) {
    bool machine = cli.output == parse::OutputMode::machine;
    std::string dir = args.dir.string();
    report(machine, "gen_man_dir", dir, "  ..  ", "Generating man pages at " + dir);
    parse::Command root = parse::cli_command();
    parse::complete(root, root.name);
    auto written = gen::gen_man(root, args.dir);
    if (!written) {
        const AnyError& e = written.error();
        std::string kind(io_kind_name(e.io_kind()));
        report(machine, "error_io", kind.empty() ? "unknown:" + e.text() : kind, " ERRO ", "I/O error: " + e.text());
        return 1;
    }
    report(machine, "gen_man_success", dir, "  OK  ", "Generated man pages at " + dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string bin = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "quillstone";
    if (bin.empty()) bin = "quillstone";
    parse::ParseEnv env{parse::help_width(read_env), read_env};

    auto parsed = parse::parse_command_line(bin, args, env);
    if (!parsed) {
        put(parsed.error().code == 0 ? stdout : stderr, parsed.error().text);
        return parsed.error().code;
    }
    const parse::CliArgs& cli = *parsed;
    if (auto* gen = std::get_if<parse::GenArgs>(&cli.cmd.value))
        return run_gen_man(cli, std::get<parse::GenManArgs>(gen->cmd));

    const char* name = std::holds_alternative<parse::StartArgs>(cli.cmd.value)    ? "start"
                       : std::holds_alternative<parse::SearchArgs>(cli.cmd.value) ? "search"
                                                                                 : "auth";
    std::fprintf(stderr, "error: the '%s' command is not available in this build yet\n", name);
    return 1;
}

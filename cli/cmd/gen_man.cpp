#include "cmd/gen_man.hpp"

#include "cmd/log_error.hpp"
#include "gen/man.hpp"
#include "parse/definition.hpp"

namespace qls::cmd {

int gen_man(Cli& cli, const parse::GenManArgs& args) {
    using output::LogLevel;
    cli.out.log("gen_man_dir").arg(args.dir).line_fmt(LogLevel::Pending, "Generating man pages at {}", args.dir).finish();

    // The same definition the command line was parsed with, completed the same way, so that
    // nested pages carry their full names.
    parse::Command root = parse::cli_command();
    parse::complete(root, root.name);
    auto written = gen::gen_man(root, args.dir);
    if (!written) {
        log_error(cli, written.error(), false, false);
        return 1;
    }
    cli.out.log("gen_man_success").arg(args.dir).line_fmt(LogLevel::Success, "Generated man pages at {}", args.dir).finish();
    return 0;
}

}  // namespace qls::cmd

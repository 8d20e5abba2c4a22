/*
 * Supplies the root of the command table, the global options and the tools the rows are written
 * with. cli_command joins the options with the trees built by the per-command functions; the
 * result still has to go through complete() before it is parsed. The builders set the common
 * fields of an Arg and leave the rest to the caller, and the value parsers decide which type ends
 * up in the matches.
 */
#include "parse/definition.hpp"

#include <filesystem>

#include "build_commit.hpp"

#include "core/uuid.hpp"
#include "parse/integers.hpp"
#include "parse/start_version.hpp"

#ifndef QLS_BUILD_COMMIT
// These fallbacks come after the includes, so a value defined by the build or by a header wins.
#define QLS_BUILD_COMMIT "unknown"
#endif
#ifndef QLS_BUILD_DATE
#define QLS_BUILD_DATE "unknown"
#endif
#ifndef QLS_BUILD_COMPILER
#define QLS_BUILD_COMPILER "unknown compiler"
#endif
#ifndef QLS_BUILD_TARGET
#define QLS_BUILD_TARGET "unknown"
#endif
#ifndef QLS_MSA_AZURE_APP_ID_DEFAULT
#define QLS_MSA_AZURE_APP_ID_DEFAULT ""
#endif
#ifndef QLS_VERSION
#define QLS_VERSION "5.0.6"
#endif

namespace qls::parse {

std::string msa_azure_app_id_long_help(std::string_view built_in_id) {
    // No id ships with the sources: a build without one must not promise a hidden default.
    const std::string_view fallback =
        built_in_id.empty()
            ? "This build has no application ID built in: give one with --msa-azure-app-id or the "
              "environment variable QLS_MSA_AZURE_APP_ID."
            : "When not specified, the default (and hidden) launcher's application ID is used.";
    // The joined std::string is a temporary behind a string_view. That works because
    // join_paragraphs copies the text before the full expression ends; keeping the list in a
    // variable would leave the view dangling.
    return join_paragraphs({"Change the default Azure application ID used by the launcher.",
                            "The Azure application ID is used for interacting with the Microsoft "
                            "authentication API used for authentication of Minecraft accounts. " +
                                std::string(fallback)});
}

std::string join_paragraphs(std::initializer_list<std::string_view> pars) {
    std::string out;
    for (auto p : pars) {
        // Tests the output, not the position, so there is no separator before the first text: "a"
        // and "b" give "a\n\nb".
        if (!out.empty()) out += "\n\n";
        out += p;
    }
    return out;
}

// `order` is the display order in this builder and in option(). An empty long name is allowed if
// the caller then sets a short one.
Arg flag(std::string id, std::string long_name, int order, std::string help, std::string long_help) {
    Arg a;
    a.id = std::move(id);
    a.long_name = std::move(long_name);
    a.action = ArgAction::flag;
    a.display_order = order;
    a.help = std::move(help);
    a.long_help = std::move(long_help);
    return a;
}

// The action stays at Arg's default, one value in one occurrence. Callers change it for repeatable
// options and set a parser where plain text isn't enough.
Arg option(std::string id, std::string long_name, std::string value_name, int order, std::string help,
           std::string long_help) {
    Arg a;
    a.id = std::move(id);
    a.long_name = std::move(long_name);
    a.value_name = std::move(value_name);
    a.display_order = order;
    a.help = std::move(help);
    a.long_help = std::move(long_help);
    return a;
}

// Optional and single unless the caller sets `required` or `many_values`.
Arg positional(std::string id, std::string value_name, std::string help, std::string long_help) {
    Arg a;
    a.id = std::move(id);
    a.positional = true;
    a.value_name = std::move(value_name);
    a.help = std::move(help);
    a.long_help = std::move(long_help);
    return a;
}

// Wraps a typed result for the matches. std::any remembers the exact type, so the code that reads
// the argument must ask for the same T; a std::uint8_t can't be read back as a std::uint64_t.
// Errors are turned into std::string whatever text type the parser uses.
template <class T, class E>
static expected<std::any, std::string> boxed(expected<T, E> v) {
    if (!v) return unexpected(std::string(v.error()));
    return std::any(std::move(*v));
}

// Accepts any text and doesn't look at the file system, so a missing directory is not noticed
// here.
expected<std::any, std::string> path_value(std::string_view text) { return std::any(std::filesystem::path(text)); }
expected<std::any, std::string> start_version_value(std::string_view text) { return boxed(parse_start_version(text)); }
expected<std::any, std::string> resolution_value(std::string_view text) { return boxed(parse_resolution(text)); }
expected<std::any, std::string> exclude_lib_value(std::string_view text) { return boxed(parse_exclude_lib(text)); }
expected<std::any, std::string> uuid_value(std::string_view text) { return boxed(Uuid::parse(text)); }
expected<std::any, std::string> port_value(std::string_view text) { return boxed(parse_port(text)); }
expected<std::any, std::string> u64_value(std::string_view text) { return boxed(parse_uint<std::uint64_t>(text)); }
expected<std::any, std::string> u8_value(std::string_view text) { return boxed(parse_uint<std::uint8_t>(text)); }

namespace {

// The platform line is fixed text, not taken from the build values, and has to be edited by hand
// when the supported platform changes.
std::string long_version() {
    return std::string(QLS_VERSION) + "\ncommit: " + QLS_BUILD_COMMIT + " (" + QLS_BUILD_DATE + ")\n" +
           QLS_BUILD_COMPILER + " (" + QLS_BUILD_TARGET + ")\ntarget: " + QLS_BUILD_TARGET +
           "\nplatform: linux, x86_64, glibc (Linux 3.2 or later)";
}

// The numbers passed to the builders are display orders and independent of the order in this
// vector.
std::vector<Arg> global_options() {
    std::vector<Arg> out;

    Arg verbose = flag("verbose", "", 7, "Verbose output, use multiple flag to increase verbosity, like -vv");
    verbose.short_name = 'v';
    // Replaces the action set by flag(), so that -vv counts as 2.
    verbose.action = ArgAction::count;
    verbose.env = "QLS_VERBOSE";
    // A count takes no value on the command line; the parser is for the text of QLS_VERBOSE.
    verbose.parser = &u8_value;
    out.push_back(verbose);

    Arg output = option("output", "output", "OUTPUT", 6, "Change the output format on stdout");
    output.env = "QLS_OUTPUT";
    // from_matches dereferences this option without a check, so the default can't be dropped.
    output.default_value = "human";
    // The names must be the texts of output_mode_names; one missing there would pass the parser
    // and then end in definition_fault.
    output.possible_values = {
        {"human",
         "Human readable output, it depends on the actual command being used and is not guaranteed to be stable "
         "across releases. With this format, the verbosity is used to show more informative data"},
        {"machine",
         "Machine output mode to allow parsing by other programs, using tab ('\\t', 0x09) separated values where "
         "the first value defines which kind of data to follow on the line, a line return ('\\n', 0x0A) is used to "
         "split every line. If any line return or tab is encoded into a value within the line, it is escaped with "
         "the two characters '\\n' (for line return) or '\\t' (for tab), these are the only two escapes used. This "
         "mode is always verbose, and verbosity will not have any effect on it. If the launcher exit with a failure "
         "code, you should expect finding a log message prefixed with `error_`, describing the error(s) causing the "
         "exit"},
    };
    out.push_back(output);

    // No default value is set, so CliArgs::main_dir stays empty when neither the option nor its
    // variable is given.
    Arg main_dir = option(
        "main_dir", "main-dir", "PATH", 0,
        "Set the directory where versions, libraries, assets, JVM and where the game's run",
        join_paragraphs(
            {"Set the directory where versions, libraries, assets, JVM and where the game's run.",
             "If left unspecified, this argument defaults to the standard Minecraft directory for your system: in "
             "'%USERPROFILE%/AppData/Roaming' on Windows, '$HOME/Library/Application Support/minecraft' on macOS and "
             "'$HOME/.minecraft' on other systems. If the launcher fails to find the default directory then it will "
             "abort any command exit with a failure telling you to specify it.",
             "This argument might not always be used by a command, you can specify it through environment variables "
             "if more practical."}));
    main_dir.env = "QLS_MAIN_DIR";
    // Needed because from_matches asks for a std::filesystem::path, not for text.
    main_dir.parser = &path_value;
    out.push_back(main_dir);

    Arg db = option("msa_db_file", "msa-db-file", "PATH", 5,
                    "Path to the Microsoft Authentication database for caching session tokens",
                    join_paragraphs({"Path to the Microsoft Authentication database for caching session tokens.",
                                     "When unspecified, this argument is derived from the '--main-dir' path: "
                                     "'<main-dir>/quillstone_msa.json'. This file uses a JSON human-readable format.",
                                     "This argument might not always be used by a command, you can specify it "
                                     "through environment variables if more practical."}));
    db.env = "QLS_MSA_DB_FILE";
    db.parser = &path_value;
    out.push_back(db);

    Arg app = option("msa_azure_app_id", "msa-azure-app-id", "APP_ID", 5,
                     "Change the default Azure application ID used by the launcher",
                     msa_azure_app_id_long_help(QLS_MSA_AZURE_APP_ID_DEFAULT));
    // Without a parser the text itself is stored, which is what from_matches reads.
    app.env = "QLS_MSA_AZURE_APP_ID";
    out.push_back(app);

    // Set in one place, so an option added above can't miss it. complete() relies on the mark to
    // copy these into the subcommands.
    for (auto& a : out) a.global = true;
    return out;
}

}  // namespace

Command cli_command() {
    Command root;
    root.name = "quillstone";
    root.about =
        "Command line utility for launching Minecraft quickly and reliably with included support for Mojang "
        "versions and popular mod loaders";
    root.version = QLS_VERSION;
    root.long_version = long_version();
    root.author = "The quillstone developers";
    root.subcommand_required = true;
    // Covers a bare call with nothing after the program name; subcommand_required covers options
    // given without a subcommand.
    root.help_when_empty = true;
    root.args = global_options();
    // A command added here also needs a branch in from_matches, which reads names other than
    // start, search and auth as gen.
    root.subcommands.push_back(start_command());
    root.subcommands.push_back(search_command());
    root.subcommands.push_back(auth_command());
    root.subcommands.push_back(gen_command());
    return root;
}

}  // namespace qls::parse

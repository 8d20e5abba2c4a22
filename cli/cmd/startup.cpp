/*
 * Settles the paths and the application id a run works with, then uses them to look for leftovers
 * in the main directory. settle_cli has to succeed first, since warn_legacy_files takes both the
 * directory and the output from the context it returns. Values from the command line win over
 * defaults.
 */
#include "cmd/startup.hpp"

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#ifndef QLS_MSA_AZURE_APP_ID_DEFAULT
// Applies only when the build defines no value itself, so the function below compiles either way.
#define QLS_MSA_AZURE_APP_ID_DEFAULT ""
#endif

namespace qls::cmd {
namespace {

namespace fs = std::filesystem;
using output::LogLevel;

// Files older versions kept in the main directory, in the order they are listed.
constexpr std::array<std::string_view, 2> kLegacyFiles{"quillstone_auth.json", "quillstone_version_manifest.json"};

// Anything the file system reports (a file, a directory) counts; a failed query does not.
bool is_present(const fs::path& path) {
    // With the error code overload a failed query yields false here instead of throwing.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st);
}

}  // namespace

std::string_view built_in_msa_azure_app_id() { return QLS_MSA_AZURE_APP_ID_DEFAULT; }

std::optional<Cli> settle_cli(const parse::CliArgs& args, output::Output out, MainDirDefault platform_default) {
    std::optional<fs::path> main_dir = args.main_dir;
    if (!main_dir && platform_default != nullptr) main_dir = platform_default();
    if (!main_dir) {
        out.log("error_missing_main_dir")
            .line(LogLevel::Error, "There is no default main directory for your platform, please specify it using --main-dir")
            .additional("This directory is used to define derived directories for the various commands")
            .finish();
        return std::nullopt;
    }
    // Has to be computed before main_dir is moved from below. A given --msa-db-file is used as it
    // stands, not joined to the main directory.
    fs::path db = args.msa_db_file ? *args.msa_db_file : *main_dir / "quillstone_msa.json";
    std::string app_id = args.msa_azure_app_id ? *args.msa_azure_app_id : std::string(built_in_msa_azure_app_id());
    return Cli{std::move(*main_dir), std::move(db), std::move(app_id), std::move(out)};
}

void warn_legacy_files(Cli& cli) {
    std::vector<fs::path> present;
    for (std::string_view name : kLegacyFiles) {
        fs::path path = cli.main_dir / name;
        if (is_present(path)) present.push_back(std::move(path));
    }
    // Leaves before a log entry is opened, so nothing is written when no such file is found.
    if (present.empty()) return;
    output::Log log = cli.out.log("warn_legacy_file");
    log.args(present);
    log.line(LogLevel::Warn,
             "The following files were used in older versions of the launcher and you can safely delete them:");
    for (const fs::path& path : present) log.line_fmt(LogLevel::Additional, "{}", path);
    log.finish();
}

}  // namespace qls::cmd

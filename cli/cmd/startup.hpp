#pragma once
// The steps of start-up that follow the parse: the context and the legacy-file warning.
#include <filesystem>
#include <optional>
#include <string_view>

#include "cmd/cli.hpp"
#include "output/output.hpp"
#include "parse/cli_args.hpp"

namespace qls::cmd {

// The application id built into this program (empty unless set when it was configured).
std::string_view built_in_msa_azure_app_id();

using MainDirDefault = std::optional<std::filesystem::path> (*)();

// Builds the context from the global options: the main directory (--main-dir, else
// `platform_default`, asked only then), the account database (--msa-db-file, else
// "quillstone_msa.json" in the main directory) and the application id (--msa-azure-app-id,
// else the built-in one). Without a main directory it writes "error_missing_main_dir" to
// `out` and returns nothing; the run then ends with 1.
std::optional<Cli> settle_cli(const parse::CliArgs& args, output::Output out,
                              MainDirDefault platform_default);

// Warns once about the files older versions kept in the main directory ("warn_legacy_file"
// with the paths found); deletes nothing.
void warn_legacy_files(Cli& cli);

}  // namespace qls::cmd

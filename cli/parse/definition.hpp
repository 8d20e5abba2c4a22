#pragma once
// The program's command line as a table: global options, the command tree and every argument
// with its texts. Also the small builders the table is written with.
#include <string>
#include <string_view>
#include <vector>

#include "parse/command.hpp"

namespace qls::parse {

// The whole tree, not yet completed (see complete()).
Command cli_command();

// Pieces of the tree, one per command, in the file that holds their texts.
Command start_command();
Command search_command();
Command auth_command();
Command gen_command();

// The long help of --msa-azure-app-id for a build with `built_in_id` as its fallback (empty: none).
std::string msa_azure_app_id_long_help(std::string_view built_in_id);

// Joins paragraphs with one empty line between them.
std::string join_paragraphs(std::initializer_list<std::string_view> pars);

// Builders for table rows.
Arg flag(std::string id, std::string long_name, int order, std::string help, std::string long_help = {});
Arg option(std::string id, std::string long_name, std::string value_name, int order, std::string help,
           std::string long_help = {});
Arg positional(std::string id, std::string value_name, std::string help, std::string long_help = {});

// Value parsers of the table; each stores the typed value named in its name.
expected<std::any, std::string> path_value(std::string_view text);        // std::filesystem::path
expected<std::any, std::string> start_version_value(std::string_view text);  // StartVersion
expected<std::any, std::string> resolution_value(std::string_view text);  // Resolution
expected<std::any, std::string> exclude_lib_value(std::string_view text);  // maven::Gav
expected<std::any, std::string> uuid_value(std::string_view text);        // qls::Uuid
expected<std::any, std::string> port_value(std::string_view text);        // std::uint16_t
expected<std::any, std::string> u64_value(std::string_view text);         // std::uint64_t
expected<std::any, std::string> u8_value(std::string_view text);          // std::uint8_t

}  // namespace qls::parse

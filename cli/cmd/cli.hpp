#pragma once
// The context every command and error reporter receives: built once at start-up, lent to
// one command at a time.
#include <filesystem>
#include <string>

#include "output/output.hpp"

namespace qls::cmd {

struct Cli {
    // As the user wrote them: neither made absolute, tested nor created.
    std::filesystem::path main_dir;
    std::filesystem::path msa_db_file;
    std::string msa_azure_app_id;  // empty when no id was given and none was built in
    output::Output out;
};

}  // namespace qls::cmd

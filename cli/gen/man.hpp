#pragma once
// Manual pages: one ROFF page per visible command of a completed command tree.
#include <filesystem>
#include <string>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "parse/command.hpp"

namespace qls::gen {

// Writes <display name>.1 for every visible subcommand (depth first, definition order), then
// the command's own page. Stops at the first I/O error; pages already written stay.
expected<void, AnyError> gen_man(const parse::Command& cmd, const std::filesystem::path& dir);

// The ROFF text of one command's page.
std::string render_man(const parse::Command& cmd);

// Puts every ".RS" that opens an environment note at the start of a line.
void fix_env_notes(std::string& text);

}  // namespace qls::gen

#pragma once
// Facts about the console standard output goes to.
#include <optional>
#include <string_view>

namespace qls::platform {

// Whether standard output is a terminal (isatty(1)).
bool stdout_is_terminal();

// The colour rule: colours only on a terminal, and only while NO_COLOR is absent or
// empty. `no_color` is NO_COLOR's value (absent when unset).
bool colors_allowed(bool terminal, std::optional<std::string_view> no_color);
// The same with NO_COLOR read from the environment.
bool colors_allowed(bool terminal);

// Columns of the console: the terminal's width (standard output, else standard error),
// else a positive COLUMNS value, else 100.
unsigned console_width();
// The rule behind it: `terminal_columns` as measured (absent or 0 when unknown) and
// COLUMNS' value.
unsigned console_width_from(std::optional<unsigned> terminal_columns,
                            std::optional<std::string_view> columns_env);

}  // namespace qls::platform

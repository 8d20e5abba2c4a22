/*
 * Fits the platform's console width into the help's limits.
 */
#include "parse/console_width.hpp"

#include "parse/help.hpp"
#include "platform/terminal.hpp"

namespace qls::parse {

std::size_t help_width() { return clamp_width(platform::console_width()); }

}  // namespace qls::parse

#pragma once
#include <cstddef>

namespace qls::parse {

// The help width: the console's columns, else COLUMNS, else 100; never above 140.
std::size_t help_width();

}  // namespace qls::parse

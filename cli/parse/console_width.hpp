#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qls::parse {

// The help width: the terminal's columns, else COLUMNS, else 100; never above 140.
std::size_t help_width(const std::function<std::optional<std::string>(std::string_view)>& getenv);

}  // namespace qls::parse

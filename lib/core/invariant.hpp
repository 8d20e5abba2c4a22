#pragma once
// A broken internal invariant ends the process with code 101, after one line on
// standard error naming what broke (the only text the library itself writes).
#include <string_view>

namespace qls {

[[noreturn]] void broken_invariant(std::string_view what) noexcept;

}  // namespace qls

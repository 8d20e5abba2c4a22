#pragma once
// A SHA-1 digest held as its 20 bytes.
#include <array>
#include <cstdint>

namespace qls {
using Sha1 = std::array<std::uint8_t, 20>;
}  // namespace qls

#pragma once
// Loader and game version numbers: dot-separated unsigned 16-bit pieces, compared as
// numbers, never as text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qls::forge {

using VersionNumbers = std::array<std::uint16_t, 3>;

// One piece: decimal digits with at most one leading "+", not empty, at most 65535.
std::optional<std::uint16_t> parse_version_piece(std::string_view piece);

// The first `max` (at most 4) pieces of `text` split on "."; pieces after them are not
// looked at. Nothing when one of them is invalid; otherwise the numbers (missing ones 0)
// and, in `count`, how many pieces there were (at most `max`).
std::optional<std::array<std::uint16_t, 4>> parse_version_pieces(std::string_view text, std::size_t max,
                                                                 std::size_t& count);

// Three numbers: with `cut_at_dash` only the text before the first "-" counts. Two pieces
// give a third number 0; a single piece or an invalid one among the first three gives
// nothing; what follows the third is ignored.
std::optional<VersionNumbers> parse_version_numbers(std::string_view text, bool cut_at_dash);

}  // namespace qls::forge

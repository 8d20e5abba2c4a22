/*
 * Reads dotted version numbers in layers: a single piece, a run of up to four, and a triple that
 * needs at least two. An empty optional from the lowest layer passes up unchanged, so a caller
 * gets numbers or nothing.
 */
#include "forge/version_numbers.hpp"

namespace qls::forge {

std::optional<std::uint16_t> parse_version_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow 32 bits.
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::array<std::uint16_t, 4>> parse_version_pieces(std::string_view text, std::size_t max,
                                                                 std::size_t& count) {
    std::array<std::uint16_t, 4> numbers{};
    count = 0;
    if (max > numbers.size()) max = numbers.size();
    while (count < max) {
        // Without a dot, substr takes the whole rest. "1..2" yields an empty second piece, which
        // fails the parse.
        const std::size_t dot = text.find('.');
        auto number = parse_version_piece(text.substr(0, dot));
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

std::optional<VersionNumbers> parse_version_numbers(std::string_view text, bool cut_at_dash) {
    if (cut_at_dash) text = text.substr(0, text.find('-'));
    std::size_t count = 0;
    auto numbers = parse_version_pieces(text, 3, count);
    if (!numbers || count < 2) return std::nullopt;
    return VersionNumbers{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
}

}  // namespace qls::forge

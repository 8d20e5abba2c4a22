/*
 * Tests two decisions that take their inputs as arguments, so no real terminal or environment is
 * touched: whether to colour, and how wide the console is.
 */
#include "platform/terminal.hpp"

#include <gtest/gtest.h>

namespace qls::platform {
namespace {

TEST(Terminal, ColoursOnlyOnATerminalWithoutNonEmptyNoColor) {
    using Env = std::optional<std::string_view>;
    // An empty NO_COLOR counts as unset, while "0" still turns colours off, as its value is not
    // interpreted.
    struct Case {
        bool terminal;
        Env no_color;
        bool want;
    } cases[] = {
        {true, std::nullopt, true},  {true, "", true},           {true, "1", false},
        {true, "0", false},          {false, std::nullopt, false}, {false, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colors_allowed(c.terminal, c.no_color), c.want)
            << c.terminal << " " << c.no_color.value_or("<unset>");
}

TEST(Terminal, WidthFromTerminalElseColumnsElseHundred) {
    using Env = std::optional<std::string_view>;
    // A measured 0 means unknown and falls through to COLUMNS, which must be a positive number
    // from first to last character; the twenty nines overflow even 64 bits.
    struct Case {
        std::optional<unsigned> measured;
        Env columns;
        unsigned want;
    } cases[] = {
        {120, "80", 120},       {0, "80", 80},          {std::nullopt, "80", 80},
        {std::nullopt, "", 100}, {std::nullopt, "0", 100}, {std::nullopt, "-5", 100},
        {std::nullopt, "80x", 100}, {std::nullopt, " 80", 100}, {std::nullopt, std::nullopt, 100},
        {std::nullopt, "99999999999999999999", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console_width_from(c.measured, c.columns), c.want)
            << c.measured.value_or(0) << " " << c.columns.value_or("<unset>");
}

}  // namespace
}  // namespace qls::platform

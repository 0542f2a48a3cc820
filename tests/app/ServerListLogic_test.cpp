// What every form of the dialog shares: the names taken from the entries and the chosen text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/modServerList.h"

namespace {

// StationName returns the fifth '|' field unchanged: nullopt with fewer than four separators, ""
// for an empty field, and spaces and embedded NULs kept. Whatever follows a sixth '|' is dropped,
// so "a|b|c|d|" gives "" while "a|b|c|d" gives nothing.
TEST(StationName, FifthFieldExactly) {
    struct Case {
        std::string entry;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"KPS|10.0.0.2|3500|QUINTA|ALFA", "ALFA"},
        {"KPS|10.0.0.2|3500|QUINTA|ALFA|1.2|x", "ALFA"},
        {"||||X", "X"},
        {"a|b|c|d|", ""},
        {"a|b|c|d||e", ""},
        {"a|b|c|d|  spaced  |e", "  spaced  "},
        {"a|b|c|d", std::nullopt},
        {"a|b|c", std::nullopt},
        {"", std::nullopt},
        {"ALFA", std::nullopt},
        {std::string("a|b|c|d|N\0UL|e", 14), std::string("N\0UL", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(modServerList::StationName(c.entry), c.name) << c.entry;
}

// "short|entry" has no fifth field and is skipped; the others keep their order, and the repeated
// BETA stays.
TEST(ListLines, SkipsEntriesWithoutNameKeepsOrderAndDuplicates) {
    const std::vector<std::string> entries = {"x|x|x|x|BETA", "short|entry", "x|x|x|x|ALFA", "x|x|x|x|BETA"};
    EXPECT_EQ(modServerList::ListLines(entries), (std::vector<std::string>{"BETA", "ALFA", "BETA"}));
}

TEST(ChosenText, ConfermaTakesSelectedLineAnnullaNothing) {
    const std::vector<std::string> lines = {"ALFA", "BETA"};
    struct Case {
        std::int16_t index;
        int selected;
        std::string text;
    };
    // Conferma takes lines[selected] only when the index is within range, so -1 and 2 (past the
    // two lines) give "". Annulla gives "" whatever is selected.
    const Case cases[] = {
        {modServerList::BTN_CONFERMA, 1, "BETA"}, {modServerList::BTN_CONFERMA, 0, "ALFA"},
        {modServerList::BTN_CONFERMA, -1, ""},    {modServerList::BTN_CONFERMA, 2, ""},
        {modServerList::BTN_ANNULLA, 1, ""},      {modServerList::BTN_ANNULLA, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(modServerList::ChosenText(c.index, lines, c.selected), c.text);
}

}  // namespace

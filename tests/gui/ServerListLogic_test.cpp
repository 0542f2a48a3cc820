// What the dialog's two forms share (names from entries, the chosen text, windows-1252 on screen,
// the choice of form) and the terminal form itself, with real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "support/TempAppFolder.h"

namespace fs = std::filesystem;

namespace {

// StationName returns the text between the fourth and fifth bar, or up to the end when no fifth
// bar follows, with no trimming. With fewer than four bars it returns nullopt. So "a|b|c|d" gives
// nothing, while "a|b|c|d|" gives an empty name.
TEST(StationName, FifthFieldExactly) {
    struct Case {
        std::string entry;
        std::optional<std::string> name;
    };
    // The last case is built with an explicit length of 14, because the C-string constructor would
    // stop at the embedded NUL. The name must keep that byte and the two after it.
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
    // Streaming the entry names the failing case in the failure message.
    for (const auto& c : cases) EXPECT_EQ(modServerList::StationName(c.entry), c.name) << c.entry;
}

TEST(ListLines, SkipsEntriesWithoutNameKeepsOrderAndDuplicates) {
    // The short entry is dropped, while the order and the repeated BETA are kept, so list
    // positions count named entries only.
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
    // With Conferma, a selection inside 0..1 returns that line. Both -1 (nothing selected) and 2
    // (one past the end of two lines) give an empty text, and Annulla gives an empty text whatever
    // is selected.
    const Case cases[] = {
        {modServerList::BTN_CONFERMA, 1, "BETA"}, {modServerList::BTN_CONFERMA, 0, "ALFA"},
        {modServerList::BTN_CONFERMA, -1, ""},    {modServerList::BTN_CONFERMA, 2, ""},
        {modServerList::BTN_ANNULLA, 1, ""},      {modServerList::BTN_ANNULLA, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(modServerList::ChosenText(c.index, lines, c.selected), c.text);
}

TEST(ChooseForm, WindowOnlyWhereADisplayIsNamedAndOpens) {
    struct Case {
        modServerList::DisplayEnvironment env;
        bool probeResult;
        modServerList::Form form;
        bool probed;
    };
    using F = modServerList::Form;
    // The four fields are the display name, the Wayland display name, the platform name and
    // whether a -platform option was given. With none of them the terminal is chosen and the probe
    // is never called. Once any one is present the probe runs and its result alone decides, as the
    // two ":0" cases show.
    const Case cases[] = {
        {{"", "", "", false}, true, F::Terminal, false},
        {{":0", "", "", false}, true, F::Window, true},
        {{":0", "", "", false}, false, F::Terminal, true},
        {{"", "wayland-0", "", false}, true, F::Window, true},
        {{"", "", "offscreen", false}, true, F::Window, true},
        {{"", "", "", true}, true, F::Window, true},
        {{"", "", "xcb", false}, false, F::Terminal, true},
    };
    for (const auto& c : cases) {
        bool probed = false;
        // The probe only records that it was called and returns the case's result, so the test
        // sees both the choice and whether the probe was consulted.
        const F form = modServerList::ChooseForm(c.env, [&] {
            probed = true;
            return c.probeResult;
        });
        EXPECT_EQ(form, c.form) << c.env.Display << "/" << c.env.WaylandDisplay << "/" << c.env.QpaPlatform;
        EXPECT_EQ(probed, c.probed);
    }
}

TEST(ReadDisplayEnvironment, PlatformOptionCounts) {
    // The arrays are writable char buffers because the function takes char**, and each argv ends
    // with a null pointer as main's does. With argc 3, "-platform xcb" sets PlatformArgument while
    // "-style xcb" does not.
    char prog[] = "lumora", opt[] = "-platform", val[] = "xcb", other[] = "-style";
    char* withPlatform[] = {prog, opt, val, nullptr};
    char* without[] = {prog, other, val, nullptr};
    EXPECT_TRUE(modServerList::ReadDisplayEnvironment(3, withPlatform).PlatformArgument);
    EXPECT_FALSE(modServerList::ReadDisplayEnvironment(3, without).PlatformArgument);
}

TEST(TerminalMessage, TitleAndTextOnOneLine) {
    std::ostringstream out;
    // The terminal form prints the title, a colon and the text on a single line, and the expected
    // text holds the UTF-8 bytes of the accented letter.
    modTerminalForm::ShowMessage(modServerList::NO_SERVER_TEXT, modServerList::TITLE, out);
    EXPECT_EQ(out.str(), "Ricerca Server: Non \xC3\xA8 stata rilevata nessuna postazione Server in rete.\n");
}

// One run of the terminal dialog: what is typed, the text expected both as the return value and in
// the file, and how many prompts appear.
struct TerminalCase {
    const char* name;
    std::string input;
    std::string written;
    int prompts;  // how often the form asked
};

// Lines are numbered from 1 over the named entries only, so "too|short" is skipped, 3 picks "
// GAMMA  " and 4 is past the end. An empty line, a blank line or end of input cancels with an
// empty text, and surrounding blanks, a carriage return and a leading zero are accepted. Anything
// else prompts again, including a sign, an overflowing number or trailing text. For example, "+2"
// followed by end of input gives two prompts and cancels.
const TerminalCase kTerminalCases[] = {
    {"NumberConfirmsLine", "2\n", "BETA", 1},
    {"FirstLine", "1\n", "ALFA", 1},
    {"EmptyLineCancels", "\n", "", 1},
    {"EndOfInputCancels", "", "", 1},
    {"LastLineWithoutNewline", "2", "BETA", 1},
    {"BlanksAroundNumber", "  2 \n", "BETA", 1},
    {"CarriageReturnLine", "2\r\n", "BETA", 1},
    {"BlankLineCancels", "   \n", "", 1},
    {"LeadingZero", "02\n", "BETA", 1},
    {"TextAsksAgain", "beta\n2\n", "BETA", 2},
    {"ZeroAsksAgain", "0\n1\n", "ALFA", 2},
    {"PastLastAsksAgain", "4\n\n", "", 2},
    {"NegativeAsksAgain", "-1\n2\n", "BETA", 2},
    {"HugeNumberAsksAgain", "99999999999999999999\n3\n", "  GAMMA  ", 2},
    {"SignedAsksAgain", "+2\n", "", 2},
    {"TrailingTextAsksAgain", "2x\n1\n", "ALFA", 2},
    {"BlanksInNameWritten", "3\n", "  GAMMA  ", 1},
};

// Lets GoogleTest print a case by its name rather than as raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalDialog : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalDialog, WritesChosenLine) {
    const TerminalCase& c = GetParam();
    testsupport::TempAppFolder folder;
    // The stale content shows that every outcome, cancelling included, overwrites the file rather
    // than leaving it as it was.
    folder.WriteFile("Lumora.sel", "STALE");
    const std::vector<std::string> entries = {"K|h|p|Q|ALFA", "too|short", "K|h|p|Q|BETA|x", "K|h|p|Q|  GAMMA  "};
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(modTerminalForm::RunServerList(entries, in, out), c.written);
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), c.written);
    // The file must exist even when the written text is empty.
    EXPECT_TRUE(fs::exists(folder.Path() / "Lumora.sel"));

    const std::string shown = out.str();
    // rfind with position 0 can only match at the start. So this checks that the output begins
    // with the title and each name indented after its number, with GAMMA's blanks kept.
    EXPECT_EQ(shown.rfind("Ricerca Server\n  1  ALFA\n  2  BETA\n  3    GAMMA  \n", 0), 0u) << shown;
    int prompts = 0;
    // Each prompt carries the cancel hint once, so counting the hint counts the prompts.
    for (auto at = shown.find("(Invio per annullare)"); at != std::string::npos;
         at = shown.find("(Invio per annullare)", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, c.prompts);
}

// Test names come from the case names instead of running numbers.
INSTANTIATE_TEST_SUITE_P(Input, TerminalDialog, ::testing::ValuesIn(kTerminalCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalDialogNames, NeverReachTheTerminalRawButReachTheFileAsBytes) {
    testsupport::TempAppFolder folder;
    // The literal is split so that "2J" is not swallowed into the \x9B hex escape, which would
    // otherwise consume every following hex digit.
    const std::string hostile = "X\x1B]0;owned\x07\x9B" "2J\xE8";
    std::istringstream in("1\n");
    std::ostringstream out;
    modTerminalForm::RunServerList({"K|h|p|Q|" + hostile}, in, out);
    const std::string shown = out.str();
    // No byte below 0x20 other than newline, and no 0x7F, may reach the output.
    for (const char c : shown) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE((b < 0x20 && c != '\n') || b == 0x7F) << "raw control byte " << int(b);
    }
    // Control bytes appear as \xNN escapes instead.
    EXPECT_NE(shown.find("X\\x1B]0;owned\\x07"), std::string::npos) << shown;
    // The selection file still receives the name's exact bytes.
    EXPECT_EQ(folder.ReadFile("Lumora.sel"), hostile);
}

}  // namespace

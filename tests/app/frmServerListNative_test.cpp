// The native server list dialog, driven through the system's own controls: what it shows when it
// opens, and what the keys and buttons leave in the selection file; and the message boxes of the
// window form.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NativeDialogDriver.h"
#include "app/modMain.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "app/win/modWinForm.h"
#include "platform/MessageBox.h"
#include "support/TempAppFolder.h"

namespace {

using namespace nativedialog;

// Virtual-key codes of the keys the cases press.
constexpr unsigned VK_TAB_KEY = 0x09, VK_RETURN_KEY = 0x0D, VK_ESCAPE_KEY = 0x1B, VK_UP_KEY = 0x26, VK_DOWN_KEY = 0x28;

// The name goes in the fifth '|' field, where StationName looks, and a sixth field follows it.
std::string Entry(const std::string& name) { return "KPS|CLIENT|10.0.0.7|3500|" + name + "|QUINTA"; }

// The layout in twips at the screen's dots per inch.
int Px(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

struct Outcome {
    Seen seen;
    std::optional<std::string> selection;  // nullopt: no selection file
};

// The selection file is looked for in the temporary folder made for this run, and it is read
// before that folder is destroyed.
Outcome RunDialog(const std::vector<std::string>& entries, const std::vector<Input>& inputs) {
    testsupport::TempAppFolder folder;
    Outcome outcome;
    outcome.seen = Run(entries, inputs);
    // An absent file leaves nullopt, which keeps "nothing written" apart from an empty file.
    if (std::filesystem::exists(folder.Path() / "Lumora.sel")) outcome.selection = folder.ReadFile("Lumora.sel");
    return outcome;
}

TEST(NativeServerListDialog, OpensWithTheTableLayoutTitleIconAndNothingSelected) {
    // "too|few|fields" has no fifth field and is left out, while " BETA " keeps its blanks and
    // stays a line of its own beside "BETA".
    const Outcome o = RunDialog({Entry("ALFA"), Entry("BETA"), "too|few|fields", Entry(" BETA ")}, {});
    const Seen& s = o.seen;
    ASSERT_TRUE(s.Found);
    EXPECT_EQ(s.Title, "Ricerca Server");
    EXPECT_EQ(s.Lines, (std::vector<std::string>{"ALFA", "BETA", " BETA "}));
    EXPECT_EQ(s.Selected, -1);
    EXPECT_EQ(s.Focus, "");
    // Conferma lies left of Annulla, yet the tab order reaches Annulla first.
    EXPECT_EQ(s.TabOrder, (std::vector<std::string>{"", "&Annulla", "&Conferma"}));
    EXPECT_EQ(s.DefaultButton, "&Conferma");
    EXPECT_FALSE(s.Sorted);
    EXPECT_TRUE(s.SingleSelection);

    const int d = s.Dpi;
    ASSERT_GT(d, 0);
    // Px rounds to the nearest pixel: at 96 dpi, (5550*96+720)/1440 = 370.
    EXPECT_EQ(s.Client, (Rect{0, 0, Px(5550, d), Px(4215, d)}));
    EXPECT_EQ(s.List, (Rect{Px(120, d), Px(120, d), Px(5295, d), Px(3570, d)}));
    EXPECT_EQ(s.Conferma, (Rect{Px(2400, d), Px(3760, d), Px(1455, d), Px(375, d)}));
    EXPECT_EQ(s.Annulla, (Rect{Px(3960, d), Px(3760, d), Px(1455, d), Px(375, d)}));
    EXPECT_TRUE(s.Centred);
    EXPECT_FALSE(s.Resizable);
    EXPECT_FALSE(s.Minimize);
    EXPECT_FALSE(s.Maximize);
    EXPECT_TRUE(s.SystemMenu);
    EXPECT_TRUE(s.SmallIcon);
    EXPECT_TRUE(s.BigIcon);
    // Closed from the frame by the driver: nothing written.
    EXPECT_FALSE(s.ClosedByInput);
    EXPECT_EQ(o.selection, std::nullopt);
}

struct KeysCase {
    const char* name;
    std::vector<std::string> names;
    std::vector<Input> inputs;
    std::optional<std::string> selection;  // nullopt: the dialog wrote nothing
    // The expected ClosedByInput: false when the inputs left the dialog open and the driver closed
    // it.
    bool closedByInput;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class NativeServerListKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(NativeServerListKeys, WriteWhatTheWindowDialogWrites) {
    const KeysCase& c = GetParam();
    std::vector<std::string> entries;
    for (const auto& name : c.names) entries.push_back(Entry(name));
    const Outcome o = RunDialog(entries, c.inputs);
    ASSERT_TRUE(o.seen.Found);
    EXPECT_EQ(o.seen.ClosedByInput, c.closedByInput);
    EXPECT_EQ(o.selection, c.selection);
}

const std::vector<std::string> kNames = {"ALFA", "BETA", "B2", "GAMMA"};

// Inputs are played in order into the focused control. A repeated letter moves to the next line
// with that letter (BETA, then B2). Down three times and up once gives ALFA, BETA, B2, then BETA.
// Tab moves from the list to Annulla and then to Conferma. Escape is expected to leave the dialog
// open, and the frame close writes nothing. The last case expects bytes above 127 and blanks to be
// written back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Input, NativeServerListKeys,
    ::testing::Values(
        KeysCase{"FirstLetterThenReturn", kNames, {Letter('g'), Key(VK_RETURN_KEY)}, "GAMMA", true},
        KeysCase{"SameLetterAgainGoesToTheNextLine", kNames, {Letter('b'), Letter('b'), Key(VK_RETURN_KEY)}, "B2", true},
        KeysCase{"FirstArrowSelectsTheFirstLine", kNames, {Key(VK_DOWN_KEY), Key(VK_RETURN_KEY)}, "ALFA", true},
        KeysCase{"ArrowsMoveTheSelection", kNames, {Key(VK_DOWN_KEY), Key(VK_DOWN_KEY), Key(VK_DOWN_KEY), Key(VK_UP_KEY), Key(VK_RETURN_KEY)}, "BETA", true},
        KeysCase{"ReturnWithNothingSelectedWritesEmpty", kNames, {Key(VK_RETURN_KEY)}, "", true},
        KeysCase{"AltCConfirms", kNames, {Letter('b'), Alt('c')}, "BETA", true},
        KeysCase{"AltACancelsAfterASelection", kNames, {Letter('b'), Alt('a')}, "", true},
        KeysCase{"ConfermaClicked", kNames, {Letter('a'), Click("&Conferma")}, "ALFA", true},
        KeysCase{"AnnullaClicked", kNames, {Letter('a'), Click("&Annulla")}, "", true},
        KeysCase{"EscapePressesNoButton", kNames, {Letter('b'), Key(VK_ESCAPE_KEY)}, std::nullopt, false},
        KeysCase{"FrameCloseWritesNothing", kNames, {Letter('b'), Close()}, std::nullopt, true},
        KeysCase{"ReturnOnFocusedAnnullaCancels", kNames, {Letter('b'), Key(VK_TAB_KEY), Key(VK_RETURN_KEY)}, "", true},
        KeysCase{"ReturnOnFocusedConfermaConfirms", kNames, {Letter('b'), Key(VK_TAB_KEY), Key(VK_TAB_KEY), Key(VK_RETURN_KEY)}, "BETA", true},
        KeysCase{"EqualNamesConfirmTheSameText", {"ALFA", "ALFA"}, {Key(VK_DOWN_KEY), Key(VK_DOWN_KEY), Key(VK_RETURN_KEY)}, "ALFA", true},
        KeysCase{"BlanksAndCodePageBytesWrittenAsTheyCame", {" Citt\xE0 ", "\xC8vora"}, {Key(VK_DOWN_KEY), Key(VK_RETURN_KEY)}, " Citt\xE0 ", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(NativeMessageBoxes, NoStationAndFatalErrorAsTheWindowFormShowsThem) {
    struct Case {
        const char* name;
        std::function<void()> show;
        std::string text;  // windows-1252 bytes
        bool icon;
    };
    // One box comes through platform::MessageBox and has no icon. The other comes through
    // ReportFatalError, which is expected to show an icon and to join the number and message as
    // "Errore 10051: Network is unreachable".
    const Case cases[] = {
        // Through the platform's message box, as Main and the lower layers ask for it.
        {"no station",
         [] { platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK); },
         "Non \xE8 stata rilevata nessuna postazione Server in rete.", false},
        {"fatal error", [] { modMain::ReportFatalError(10051, "Network is unreachable"); },
         "Errore 10051: Network is unreachable", true},
    };
    // The window form is selected so that these calls show native boxes, and the terminal form and
    // an empty handler are put back once the cases have run.
    modMain::UseForm(modWinForm::Form());
    for (const Case& c : cases) {
        const SeenBox seen = ShowAndClose(c.show);
        ASSERT_TRUE(seen.Found) << c.name;
        EXPECT_EQ(seen.Title, "Ricerca Server") << c.name;
        EXPECT_EQ(seen.Text, c.text) << c.name;
        EXPECT_EQ(seen.Buttons, std::vector<std::string>{"OK"}) << c.name;
        EXPECT_EQ(seen.Icon, c.icon) << c.name;
        EXPECT_TRUE(seen.TopLevel) << c.name;
    }
    modMain::UseForm(modTerminalForm::Form());
    platform::SetMessageBoxHandler({});
}

}  // namespace

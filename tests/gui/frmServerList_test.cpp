// The server list dialog through its real widgets: keys, clicks, the window frame's close, and the
// selection file each way leaves behind.
#include "app/qt/frmServerList.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/modMain.h"
#include "app/modServerList.h"
#include "app/modTerminalForm.h"
#include "platform/MessageBox.h"
#include "app/qt/modQtForm.h"
#include "platform/VisualStyles.h"
#include "support/TempAppFolder.h"

namespace fs = std::filesystem;

namespace {

// The name sits in the fifth field with a sixth after it, so the listed name must stop at the next
// bar.
std::string Entry(const std::string& name) { return "KPS|10.1.0.7|3500|QUINTA|" + name + "|1.0"; }

// Each alternative of Step is one user action: a key with modifiers, a click or double click on a
// row, a click on a command button by index, or the frame's close.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
struct ClickRow {
    int row;
};
struct DoubleClickRow {
    int row;
};
struct ClickButton {
    std::int16_t index;
};
struct CloseFromFrame {};
using Step = std::variant<Key, ClickRow, DoubleClickRow, ClickButton, CloseFromFrame>;

// This fixture opens the dialog on a temporary application folder and drives it as a user would.
class ServerListDialog : public ::testing::Test {
protected:
    // STALE marks a file nothing has written, so scenarios that expect it prove the dialog wrote
    // nothing.
    void SetUp() override { folder.WriteFile("Lumora.sel", "STALE"); }

    // Each call replaces any earlier form. Waiting for activation makes the list the focus widget,
    // which the key steps rely on.
    frmServerList& Open(std::vector<std::string> entries) {
        form = std::make_unique<frmServerList>();
        form->cServer(std::move(entries));
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }

    void Run(const Step& step) {
        QListWidget* list = form->lstServer();
        if (auto* k = std::get_if<Key>(&step)) {
            // Keys go to the focused widget, like real typing, so Tab and Enter act on whatever
            // holds focus.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
            QTest::keyClick(target, k->key, k->mods);
            // An access key presses its button the way a click does, after a short press animation.
            if (k->mods.testFlag(Qt::AltModifier)) QTest::qWait(300);
        } else if (auto* c = std::get_if<ClickRow>(&step)) {
            // Mouse events go to the viewport at the row's centre in viewport coordinates, which
            // is where the list receives them.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c->row)).center());
        } else if (auto* d = std::get_if<DoubleClickRow>(&step)) {
            const QPoint at = list->visualItemRect(list->item(d->row)).center();
            // A real double click first delivers a single click, so the row is selected before the
            // double click arrives.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else if (auto* b = std::get_if<ClickButton>(&step)) {
            QTest::mouseClick(form->btnCommand(b->index), Qt::LeftButton);
        } else {
            form->close();
        }
        // Pending events are handled before the step ends, so any closing and writing has happened
        // by the time results are read.
        QApplication::processEvents();
    }

    bool SelectionFileExists() const { return fs::exists(folder.Path() / "Lumora.sel"); }
    std::string SelectionFile() const { return folder.ReadFile("Lumora.sel"); }

    testsupport::TempAppFolder folder;
    // The form stays alive across steps and is replaced by the next Open.
    std::unique_ptr<frmServerList> form;
};

TEST_F(ServerListDialog, ListsNamesInOrderWithNothingSelected) {
    auto& f = Open({Entry("ALFA"), Entry("BETA")});
    QListWidget* list = f.lstServer();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "ALFA");
    EXPECT_EQ(list->item(1)->text(), "BETA");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // No row is current, so the first Down selects the first row rather than the second.
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(QApplication::focusWidget(), list);
    // Opening writes nothing: the start already emptied the file.
    EXPECT_EQ(SelectionFile(), "STALE");
}

struct Scenario {
    const char* name;
    std::vector<std::string> names;
    std::vector<Step> steps;
    std::string expected;  // the selection file afterwards
    bool closed;           // the dialog is gone afterwards
};

// Enter means the main Return key; the keypad key is tested separately with its modifier.
const Qt::Key Enter = Qt::Key_Return;

// Button index 1 is Conferma and index 0 is Annulla. Down from no current row lands on row 0, so
// two Downs select the second name. Tab from the list reaches Annulla, so Enter there cancels. A
// double click and Escape leave the dialog open and the file as it was. Closing from the frame
// shuts the dialog without writing.
const Scenario kScenarios[] = {
    {"DownDownEnterConfirmsSecond", {"ALFA", "BETA"}, {Key{Qt::Key_Down}, Key{Qt::Key_Down}, Key{Enter}}, "BETA", true},
    {"KeypadEnterConfirms", {"ALFA", "BETA"}, {Key{Qt::Key_Down}, Key{Qt::Key_Enter, Qt::KeypadModifier}}, "ALFA", true},
    {"FirstDownSelectsFirstLine", {"ALFA", "BETA", "GAMMA"}, {Key{Qt::Key_Down}, Key{Qt::Key_Down}, Key{Enter}}, "BETA", true},
    {"ClickThenConferma", {"ALFA", "BETA"}, {ClickRow{1}, ClickButton{1}}, "BETA", true},
    {"ClickThenAnnulla", {"ALFA", "BETA"}, {ClickRow{1}, ClickButton{0}}, "", true},
    {"EnterWithNothingSelected", {"ALFA", "BETA"}, {Key{Enter}}, "", true},
    {"ConfermaWithNothingSelected", {"ALFA", "BETA"}, {ClickButton{1}}, "", true},
    {"AltCConfirms", {"ALFA", "BETA"}, {ClickRow{0}, Key{Qt::Key_C, Qt::AltModifier}}, "ALFA", true},
    {"AltACancels", {"ALFA", "BETA"}, {ClickRow{0}, Key{Qt::Key_A, Qt::AltModifier}}, "", true},
    {"EnterOnFocusedAnnullaCancels", {"ALFA", "BETA"}, {ClickRow{0}, Key{Qt::Key_Tab}, Key{Enter}}, "", true},
    {"BlanksAroundNameKept", {"ALFA", "  BETA  "}, {ClickRow{1}, Key{Enter}}, "  BETA  ", true},
    {"EqualNamesConfirmSameText", {"ALFA", "ALFA"}, {ClickRow{1}, ClickButton{1}}, "ALFA", true},
    {"OnlyEntryConfirmed", {"SOLO"}, {Key{Qt::Key_Down}, ClickButton{1}}, "SOLO", true},
    {"DoubleClickOnlySelects", {"ALFA", "BETA"}, {DoubleClickRow{1}}, "STALE", false},
    {"EscapeDoesNothing", {"ALFA", "BETA"}, {ClickRow{1}, Key{Qt::Key_Escape}}, "STALE", false},
    {"CloseFromFrameWritesNothing", {"ALFA", "BETA"}, {ClickRow{1}, CloseFromFrame{}}, "STALE", true},
};

// Prints a scenario by its name in failure messages.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class ServerListScenario : public ServerListDialog, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ServerListScenario, LeavesSelectionFile) {
    const Scenario& s = GetParam();
    std::vector<std::string> entries;
    for (const auto& n : s.names) entries.push_back(Entry(n));
    Open(entries);
    for (const auto& step : s.steps) Run(step);
    // ASSERT stops the test here if the file is missing, since comparing its content would then
    // mean nothing.
    ASSERT_TRUE(SelectionFileExists());
    EXPECT_EQ(SelectionFile(), s.expected);
    // closed is compared with visibility, so a dialog expected to stay open must still be visible.
    EXPECT_EQ(form->isVisible(), !s.closed);
}

INSTANTIATE_TEST_SUITE_P(Dialog, ServerListScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ServerListDialog, EntriesWithoutNameAreNotListedNorWritten) {
    // The entry with only three bars, the empty entry and the entry with no bars are skipped.
    // "KPS|a|b|c||x" has an empty fifth field, so it is listed as an empty line.
    auto& f = Open({"KPS|a|b|c", "KPS|a|b|c|ALFA", "", "no bars at all", "KPS|a|b|c||x"});
    QListWidget* list = f.lstServer();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "ALFA");
    EXPECT_EQ(list->item(1)->text(), "");
    Run(ClickRow{0});
    Run(Key{Enter});
    EXPECT_EQ(SelectionFile(), "ALFA");
}

TEST_F(ServerListDialog, NameShownAsWindows1252AndWrittenAsItsBytes) {
    // Each byte of the name is one windows-1252 character. The list shows the name in UTF-8, where
    // 0x80 becomes a three-byte character instead of the control code Latin-1 would give. The file
    // gets the original single bytes back.
    const std::string name = "CAF\xC9\x80 \xE8";
    auto& f = Open({Entry(name)});
    EXPECT_EQ(f.lstServer()->item(0)->text(), QString::fromUtf8("CAF\xC3\x89\xE2\x82\xAC \xC3\xA8"));
    Run(ClickRow{0});
    Run(ClickButton{1});
    EXPECT_EQ(SelectionFile(), name);
}

TEST_F(ServerListDialog, EmptyCollectionListsNothingAndConfermaWritesNothing) {
    auto& f = Open({});
    EXPECT_EQ(f.lstServer()->count(), 0);
    // Enter presses the default Conferma with nothing to choose, and the empty text replaces
    // STALE.
    Run(Key{Enter});
    EXPECT_EQ(SelectionFile(), "");
}

TEST_F(ServerListDialog, WindowLayoutTitleAndIcon) {
    auto& f = Open({Entry("ALFA")});
    EXPECT_EQ(f.windowTitle(), "Ricerca Server");
    // Client area 5550 x 4215 twips, fixed.
    EXPECT_EQ(f.size(), QSize(370, 281));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The dialog is a top-level, non-modal window.
    EXPECT_FALSE(f.isModal());
    EXPECT_EQ(f.parentWidget(), nullptr);

    struct Placed {
        QWidget* widget;
        QRect twips;
    };
    // The expected rectangles are in twips. For example, the buttons' top of 3760 becomes 3760/15
    // = 250.67, rounded to 251, and their height of 375 becomes 25.
    const Placed placed[] = {
        {f.lstServer(), QRect(120, 120, 5295, 3570)},
        {f.btnCommand(1), QRect(2400, 3760, 1455, 375)},
        {f.btnCommand(0), QRect(3960, 3760, 1455, 375)},
    };
    for (const auto& p : placed) {
        const QRect& t = p.twips;
        // Each twip value is divided by 15 and rounded, the same conversion as the size above.
        const QRect px(qRound(t.x() / 15.0), qRound(t.y() / 15.0), qRound(t.width() / 15.0), qRound(t.height() / 15.0));
        EXPECT_EQ(p.widget->geometry(), px) << p.widget->objectName().toStdString();
    }
    EXPECT_EQ(f.btnCommand(1)->text(), "&Conferma");
    EXPECT_EQ(f.btnCommand(0)->text(), "&Annulla");
    // Conferma is the default button, which is why Enter from the list confirms.
    EXPECT_TRUE(f.btnCommand(1)->isDefault());
    EXPECT_FALSE(f.btnCommand(0)->isDefault());
    EXPECT_EQ(f.lstServer()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(f.lstServer()->isSortingEnabled());

    const QList<QSize> sizes = f.windowIcon().availableSizes();
    // The icon must offer at least the 16, 32 and 48 pixel sizes.
    for (const int s : {16, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;

    const QRect screen = f.screen()->availableGeometry();
    // The frame must be centred on the screen's available area, within 4 pixels of x and y
    // together for rounding.
    EXPECT_LE((f.frameGeometry().center() - screen.center()).manhattanLength(), 4);
}

TEST_F(ServerListDialog, TabOrderListAnnullaConferma) {
    Open({Entry("ALFA")});
    std::vector<QWidget*> visited;
    // Four Tabs record the focus before each press, so the cycle goes list, Annulla, Conferma and
    // wraps back to the list.
    for (int i = 0; i < 4; ++i) {
        visited.push_back(QApplication::focusWidget());
        Run(Key{Qt::Key_Tab});
    }
    const std::vector<QWidget*> expected = {form->lstServer(), form->btnCommand(0), form->btnCommand(1), form->lstServer()};
    EXPECT_EQ(visited, expected);
}

TEST(VisualStyleOfWindows, ThemedWhenActivatedClassicWhenNot) {
    // The window form is set first so the style is applied to the Qt application, and the terminal
    // form is put back at the end.
    modMain::UseForm(modQtForm::Form());
    struct Case {
        bool activate;
        const char* style;
    };
    // Reset clears any context before each case. An activated context gives fusion and none gives
    // windows, and the third case checks that activating again after the classic case still gives
    // fusion.
    for (const Case c : {Case{true, "fusion"}, Case{false, "windows"}, Case{true, "fusion"}}) {
        platform::VisualStyles().Reset();
        if (c.activate) {
            platform::ACTCTX ctx;
            ctx.cbSize = 32;
            ctx.dwFlags = platform::ACTCTX_FLAG_RESOURCE_NAME_VALID;
            ctx.lpSource = "/usr/lib/Shell32.dll";
            ctx.lpResourceName = 124;
            // The created context is activated straight away, before the style is applied.
            platform::VisualStyles().ActivateActCtx(platform::VisualStyles().CreateActCtx(ctx));
        }
        modMain::ApplyVisualStyle();
        EXPECT_EQ(QApplication::style()->name(), c.style);
    }
    platform::VisualStyles().Reset();
    modMain::UseForm(modTerminalForm::Form());
}

// What the box showed, read while it is open, then closed with its OK button.
struct SeenBox {
    bool shown = false;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    bool okDefault = false;
    bool appModal = false;
};

// The zero-delay timer is queued before show runs, so it fires inside the modal box's own event
// loop. There it records the active modal box and clicks OK, which lets show return its answer. If
// no modal box is active, the timer records nothing.
SeenBox ShowAndClose(const std::function<std::int32_t()>& show, std::int32_t& answer) {
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.okDefault = box->defaultButton() == box->button(QMessageBox::Ok);
        seen.appModal = box->windowModality() == Qt::ApplicationModal;
        box->button(QMessageBox::Ok)->click();
    });
    answer = show();
    return seen;
}

TEST(NoServerMessageBox, TextTitleSingleOkButtonNoIcon) {
    modMain::UseForm(modQtForm::Form());
    std::int32_t answer = 0;
    // Through the platform's message box, as Main and the lower layers ask for it.
    const SeenBox seen = ShowAndClose(
        [] { return platform::MessageBox(modServerList::NO_SERVER_TEXT, modServerList::TITLE, platform::MB_OK); }, answer);
    // The form and the handler are reset before any ASSERT, so an early return cannot leave them
    // set for later tests.
    modMain::UseForm(modTerminalForm::Form());
    platform::SetMessageBoxHandler({});

    ASSERT_TRUE(seen.shown);
    // Clicking OK makes MessageBox return IDOK.
    EXPECT_EQ(answer, platform::IDOK);
    EXPECT_EQ(seen.text, QString::fromUtf8("Non \xC3\xA8 stata rilevata nessuna postazione Server in rete."));
    EXPECT_EQ(seen.title, "Ricerca Server");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.okDefault);
    EXPECT_TRUE(seen.appModal);
}

TEST(FatalErrorReport, NumberAndDescriptionInBoxAndOnStderr) {
    modMain::UseForm(modQtForm::Form());
    std::int32_t answer = 0;
    ::testing::internal::CaptureStderr();
    const SeenBox seen = ShowAndClose(
        [] {
            // ReportFatalError opens the box itself, so the lambda returns IDOK only to fit
            // ShowAndClose.
            modMain::ReportFatalError(10051, "Network is unreachable");
            return platform::IDOK;
        },
        answer);
    // Stderr is read after the box has closed, so the report's line has already been written.
    const std::string err = ::testing::internal::GetCapturedStderr();
    modMain::UseForm(modTerminalForm::Form());
    platform::SetMessageBoxHandler({});

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Ricerca Server");
    EXPECT_TRUE(seen.text.contains("10051")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("Network is unreachable")) << seen.text.toStdString();
    // The offscreen platform may add warnings of its own after the report's line.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "Ricerca Server: Errore 10051: Network is unreachable\n");
}

}  // namespace

// The native progress window, driven through the system's own controls while a search stands in
// on the test's side: what it shows, that its bar moves with the clock, and which inputs cancel.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/modSearchProgress.h"
#include "app/win/frmSearchProgress.h"
#include "NativeWindowReading.h"

namespace {

using modSearchProgress::SearchProgress;
using Clock = SearchProgress::Clock;

constexpr const char* DIALOG_CLASS = "#32770";
constexpr const char* TITLE = "Ricerca Server";
// Generous: each step waits for an event, this only ends a case that would otherwise hang.
constexpr DWORD GIVE_UP_MS = 15000;

using nativedialog::CentredOnWorkArea;
using nativedialog::ClientRect;
using nativedialog::Rect;
using nativedialog::Text;

struct Seen {
    bool Found = false;
    std::string Title, Text, Button, Focus;
    int RangeLow = -1, RangeHigh = -1;
    bool Advanced = false;  // the bar moved on while the search ran
    int Dpi = 0;
    Rect Client, Label, Bar, Annulla;
    bool Centred = false, Resizable = true, SystemMenu = false, SmallIcon = false;
};

enum class Input { ClickAnnulla, AltA, Escape, Return, Close };

void PrintTo(Input input, std::ostream* os) {
    const char* names[] = {"ClickAnnulla", "AltA", "Escape", "Return", "Close"};
    *os << names[static_cast<int>(input)];
}

HWND Child(HWND window, const char* cls) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, cls) == 0) return child;
    }
    return nullptr;
}

Seen Inspect(HWND window) {
    Seen seen;
    seen.Found = true;
    seen.Title = Text(window);
    HWND label = Child(window, "Static"), bar = Child(window, PROGRESS_CLASSA), button = Child(window, "Button");
    seen.Text = Text(label);
    seen.Button = Text(button);
    seen.Focus = GetFocus() ? Text(GetFocus()) : "(none)";
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    seen.RangeLow = range.iLow;
    seen.RangeHigh = range.iHigh;

    HDC screen = GetDC(nullptr);
    seen.Dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    RECT client{};
    GetClientRect(window, &client);
    seen.Client = {0, 0, client.right, client.bottom};
    seen.Label = ClientRect(window, label);
    seen.Bar = ClientRect(window, bar);
    seen.Annulla = ClientRect(window, button);
    seen.Centred = CentredOnWorkArea(window);
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    seen.Resizable = (style & WS_THICKFRAME) != 0;
    seen.SystemMenu = (style & WS_SYSMENU) != 0;
    seen.SmallIcon = SendMessageA(window, WM_GETICON, ICON_SMALL, 0) != 0;
    return seen;
}

void Play(HWND window, Input input) {
    HWND focus = GetFocus();
    const auto key = [focus](UINT vk) {
        const auto scan = static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16;
        PostMessageA(focus, WM_KEYDOWN, vk, scan | 1);
        PostMessageA(focus, WM_KEYUP, vk, scan | 1 | (LPARAM{3} << 30));
    };
    switch (input) {
    case Input::ClickAnnulla: PostMessageA(Child(window, "Button"), BM_CLICK, 0, 0); break;
    // What the keyboard gives for Alt and a letter once translated; the access keys answer it.
    case Input::AltA: PostMessageA(focus, WM_SYSCHAR, 'a', LPARAM{1} | (LPARAM{1} << 29)); break;
    case Input::Escape: key(VK_ESCAPE); break;
    case Input::Return: key(VK_RETURN); break;
    case Input::Close: PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
}

// Plays the user's part from a timer of the window's own message loop: finds the window, waits
// for its bar to move, plays the inputs one a tick, then ends the search, as the search's thread
// would, unless the inputs closed the window first.
struct Driver {
    SearchProgress* Progress = nullptr;
    std::vector<Input> Inputs;
    HWND Window = nullptr;
    Seen Observed;
    int FirstPosition = -1;
    std::size_t Next = 0;
    DWORD Start = 0;
    bool Ended = false;
};
Driver g_driver;

void EndSearch() {
    if (g_driver.Ended) return;
    g_driver.Ended = true;
    g_driver.Progress->Finish();
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Driver& d = g_driver;
    if (GetTickCount() - d.Start > GIVE_UP_MS) return EndSearch();
    if (!d.Window) {
        HWND window = FindWindowA(DIALOG_CLASS, TITLE);
        if (!window || !IsWindowVisible(window)) return;
        d.Window = window;
        d.Observed = Inspect(window);
        d.FirstPosition = static_cast<int>(SendMessageA(Child(window, PROGRESS_CLASSA), PBM_GETPOS, 0, 0));
        return;
    }
    if (!IsWindow(d.Window)) return;
    if (!d.Observed.Advanced) {
        d.Observed.Advanced = SendMessageA(Child(d.Window, PROGRESS_CLASSA), PBM_GETPOS, 0, 0) > d.FirstPosition;
        return;
    }
    if (d.Next < d.Inputs.size()) return Play(d.Window, d.Inputs[d.Next++]);
    EndSearch();
}

struct Outcome {
    bool result = false;
    Seen seen;
    bool windowLeft = true;       // a window titled "Ricerca Server" still exists after Run
    bool annullaEnabled = true;   // its button, then
    bool goneAfterClose = false;  // and none after frmSearchProgress::Close
};

// One run of the window over a search of two 2-second exchanges that the driver ends.
Outcome RunWindow(const std::vector<Input>& inputs, bool finishedBefore = false) {
    SearchProgress progress;
    progress.Report({DiscoveryProgress::Step::Exchange, 0, 2, "10.0.0.255", 2}, Clock::now());
    if (finishedBefore) progress.Finish();
    g_driver = Driver{};
    g_driver.Progress = &progress;
    g_driver.Inputs = inputs;
    g_driver.Start = GetTickCount();
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    Outcome outcome;
    outcome.result = frmSearchProgress::Run(progress);
    KillTimer(nullptr, timer);
    outcome.seen = g_driver.Observed;
    HWND left = FindWindowA(DIALOG_CLASS, TITLE);
    outcome.windowLeft = left != nullptr;
    outcome.annullaEnabled = left && IsWindowEnabled(Child(left, "Button"));
    frmSearchProgress::Close();
    outcome.goneAfterClose = FindWindowA(DIALOG_CLASS, TITLE) == nullptr;
    g_driver = Driver{};
    return outcome;
}

int Px(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

// A finished search leaves its window up, with nothing left to press, until the window that follows
// is shown: that one then takes the foreground from a window of the program.
TEST(NativeSearchProgress, ShowsTextBarAndAnnullaAndStaysUntilTheNextWindow) {
    const Outcome o = RunWindow({});
    const Seen& s = o.seen;
    ASSERT_TRUE(s.Found);
    EXPECT_EQ(s.Title, "Ricerca Server");
    EXPECT_EQ(s.Text, "Ricerca delle postazioni in corso...");
    EXPECT_EQ(s.Button, "&Annulla");
    EXPECT_EQ(s.Focus, "&Annulla");
    EXPECT_EQ(s.RangeLow, 0);
    EXPECT_EQ(s.RangeHigh, 1000);
    EXPECT_TRUE(s.Advanced);
    const int d = s.Dpi;
    ASSERT_GT(d, 0);
    EXPECT_EQ(s.Client, (Rect{0, 0, Px(5550, d), Px(1560, d)}));
    EXPECT_EQ(s.Label, (Rect{Px(120, d), Px(120, d), Px(5295, d), Px(300, d)}));
    EXPECT_EQ(s.Bar, (Rect{Px(120, d), Px(480, d), Px(5295, d), Px(375, d)}));
    EXPECT_EQ(s.Annulla, (Rect{Px(3960, d), Px(1080, d), Px(1455, d), Px(375, d)}));
    EXPECT_TRUE(s.Centred);
    EXPECT_FALSE(s.Resizable);
    EXPECT_TRUE(s.SystemMenu);
    EXPECT_TRUE(s.SmallIcon);
    EXPECT_TRUE(o.result);
    EXPECT_TRUE(o.windowLeft);
    EXPECT_FALSE(o.annullaEnabled);
    EXPECT_TRUE(o.goneAfterClose);
}

TEST(NativeSearchProgress, ASearchAlreadyOverShowsNoWindow) {
    const Outcome o = RunWindow({}, true);
    EXPECT_FALSE(o.seen.Found);
    EXPECT_TRUE(o.result);
    EXPECT_FALSE(o.windowLeft);
    EXPECT_TRUE(o.goneAfterClose);
}

struct InputCase {
    Input input;
    bool searchGoesOn;  // Run's result: false when the input cancelled the search
};

void PrintTo(const InputCase& c, std::ostream* os) { PrintTo(c.input, os); }

class NativeSearchProgressInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(NativeSearchProgressInput, CancelsOrNot) {
    const Outcome o = RunWindow({GetParam().input});
    ASSERT_TRUE(o.seen.Found);
    EXPECT_EQ(o.result, GetParam().searchGoesOn);
    // A cancelled window is gone at once; one whose search went on waits for the next window.
    EXPECT_EQ(o.windowLeft, GetParam().searchGoesOn);
    EXPECT_TRUE(o.goneAfterClose);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NativeSearchProgressInput,
                         ::testing::Values(InputCase{Input::ClickAnnulla, false}, InputCase{Input::AltA, false},
                                           InputCase{Input::Escape, false}, InputCase{Input::Close, false},
                                           // Enter must not end a search by accident.
                                           InputCase{Input::Return, true}),
                         [](const auto& param) {
                             std::ostringstream name;
                             PrintTo(param.param.input, &name);
                             return name.str();
                         });

}  // namespace

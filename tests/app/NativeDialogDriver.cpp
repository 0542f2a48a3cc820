/*
 * Finds the server list dialog and message boxes by dialog class and title, reads their state
 * through window messages, and feeds inputs to the dialog from thread timers that fire inside its
 * modal loop. Run shows the dialog and takes a snapshot with Inspect before any input. It then
 * plays one input per timer tick through PlayNext and posts a frame close once the inputs run out.
 * ShowAndClose polls for a box with ReadBox while the caller's show function blocks. Both paths
 * keep their state in file-scope globals that each call resets, so only one run can be under way
 * at a time.
 */
#include "NativeDialogDriver.h"

#include <windows.h>

#include "NativeWindowReading.h"

#include "app/win/frmServerList.h"

namespace nativedialog {

namespace {

// The standard dialog box class of the system; with the title it picks out both the server list
// dialog and the boxes that ShowAndClose reads.
constexpr const char* DIALOG_CLASS = "#32770";
constexpr const char* TITLE = "Ricerca Server";

// State shared by Run and PlayNext. Next indexes the input to play next, and ClosedByDriver
// records whether the final close came from PlayNext, which Run reports as the opposite of
// ClosedByInput.
struct Playback {
    HWND Dialog = nullptr;
    std::vector<Input> Inputs;
    std::size_t Next = 0;
    bool ClosedByDriver = false;
};
Playback g_playback;

// Class names are compared without regard to case, so "LISTBOX" and "ListBox" both match.
bool IsListBox(HWND window) {
    char cls[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpiA(cls, "ListBox") == 0;
}

// The caption of a control, "" for the list box (which has none).
std::string Name(HWND control) { return control && !IsListBox(control) ? Text(control) : std::string(); }

// Walks only direct children in z-order and returns the first match. With listBox set, that is the
// first list box. Otherwise it is the first other control whose text equals caption, ampersand
// included (for example "&Annulla"). Returns null when nothing matches.
HWND FindChild(HWND dialog, bool listBox, const std::string& caption) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (listBox ? IsListBox(child) : (!IsListBox(child) && Text(child) == caption)) return child;
    }
    return nullptr;
}

Seen Inspect(HWND dialog) {
    Seen seen;
    seen.Found = dialog != nullptr;
    // With no dialog only Found is set, and every other field keeps the default given in Seen.
    if (!dialog) return seen;
    seen.Title = Text(dialog);

    HWND list = FindChild(dialog, true, "");
    HWND annulla = FindChild(dialog, false, "&Annulla");
    HWND conferma = FindChild(dialog, false, "&Conferma");
    const auto count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN excludes the terminator, so the buffer gets one byte more, and the line is
        // then built with that exact length.
        std::string line(static_cast<std::size_t>(SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), '\0');
        std::vector<char> buffer(line.size() + 1);
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
        seen.Lines.emplace_back(buffer.data(), line.size());
    }
    seen.Selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    // The list box reads as "" here, just as it does in Name, so Focus can be compared with the
    // entries of TabOrder.
    seen.Focus = GetFocus() == list ? "" : Name(GetFocus());
    // Follows the tab order forward from the list until it returns to the list, for example "",
    // "&Annulla", "&Conferma". The cap of ten ends a cycle that never comes back to the list.
    HWND item = list;
    do {
        seen.TabOrder.push_back(Name(item));
        item = GetNextDlgTabItem(dialog, item, FALSE);
    } while (item && item != list && seen.TabOrder.size() < 10);
    // DM_GETDEFID puts the id in the low word and sets DC_HASDEFID in the high word only when a
    // default exists; otherwise DefaultButton stays empty.
    const auto defId = static_cast<DWORD>(SendMessageA(dialog, DM_GETDEFID, 0, 0));
    if (HIWORD(defId) == DC_HASDEFID) seen.DefaultButton = Name(GetDlgItem(dialog, LOWORD(defId)));

    HDC screen = GetDC(nullptr);
    // The screen's dots per inch, which the tests use to turn twips into pixels.
    seen.Dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    RECT client{};
    GetClientRect(dialog, &client);
    seen.Client = {0, 0, client.right, client.bottom};
    seen.List = ClientRect(dialog, list);
    seen.Annulla = ClientRect(dialog, annulla);
    seen.Conferma = ClientRect(dialog, conferma);

    seen.Centred = CentredOnWorkArea(dialog);
    const auto style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    seen.Resizable = (style & WS_THICKFRAME) != 0;
    seen.Minimize = (style & WS_MINIMIZEBOX) != 0;
    seen.Maximize = (style & WS_MAXIMIZEBOX) != 0;
    seen.SystemMenu = (style & WS_SYSMENU) != 0;
    seen.SmallIcon = SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0) != 0;
    seen.BigIcon = SendMessageA(dialog, WM_GETICON, ICON_BIG, 0) != 0;
    const auto listStyle = static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE));
    seen.Sorted = (listStyle & LBS_SORT) != 0;
    // The list is single-selection only when neither the multiple nor the extended selection style
    // is set.
    seen.SingleSelection = (listStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) == 0;
    return seen;
}

// Keys go to whichever control has the focus when the input is played, so earlier inputs such as
// Tab decide where later keys land.
void Play(const Input& input) {
    HWND focus = GetFocus();
    switch (input.kind) {
    case Input::Kind::Key: {
        // The scan code sits in bits 16 to 23 and the repeat count is 1; the key-up message also
        // sets bits 30 and 31, which is the 3 shifted left by 30.
        const auto scan = static_cast<LPARAM>(MapVirtualKeyA(input.code, MAPVK_VK_TO_VSC)) << 16;
        PostMessageA(focus, WM_KEYDOWN, input.code, scan | 1);
        PostMessageA(focus, WM_KEYUP, input.code, scan | 1 | (LPARAM{3} << 30));
        break;
    }
    case Input::Kind::AltKey:
        // What the keyboard gives for Alt and a letter once translated; the access keys answer it.
        PostMessageA(focus, WM_SYSCHAR, input.code, LPARAM{1} | (LPARAM{1} << 29));
        break;
    case Input::Kind::Click:
        // The caption must match exactly, ampersand included.
        PostMessageA(FindChild(g_playback.Dialog, false, input.caption), BM_CLICK, 0, 0);
        break;
    case Input::Kind::Close:
        PostMessageA(g_playback.Dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

// One input a tick: a timer message comes only once the queue is empty, so each input has been
// handled whole before the next one is played.
void CALLBACK PlayNext(HWND, UINT, UINT_PTR, DWORD) {
    // Once the dialog is destroyed, the remaining inputs are dropped.
    if (!IsWindow(g_playback.Dialog)) return;
    if (g_playback.Next < g_playback.Inputs.size()) {
        Play(g_playback.Inputs[g_playback.Next++]);
    } else if (!g_playback.ClosedByDriver) {
        g_playback.ClosedByDriver = true;
        PostMessageA(g_playback.Dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

struct BoxWatch {
    SeenBox seen;
    bool done = false;
};
BoxWatch g_box;

// Visible buttons add their captions in enumeration order. A static control with the icon style
// sets Icon when it holds an icon. Any other static control with text becomes Text, and a later
// one overwrites an earlier one.
BOOL CALLBACK ReadBoxControl(HWND child, LPARAM) {
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    const auto style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
    if (lstrcmpiA(cls, "Button") == 0 && (style & WS_VISIBLE)) {
        g_box.seen.Buttons.push_back(Text(child));
    } else if (lstrcmpiA(cls, "Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) g_box.seen.Icon = g_box.seen.Icon || SendMessageA(child, STM_GETICON, 0, 0) != 0;
        else if (GetWindowTextLengthA(child) > 0) g_box.seen.Text = Text(child);
    }
    return TRUE;
}

// Runs inside the box's own modal loop.
void CALLBACK ReadBox(HWND, UINT, UINT_PTR, DWORD) {
    // Ticks keep coming until KillTimer, and done turns the later ones into no-ops.
    if (g_box.done) return;
    HWND box = FindWindowA(DIALOG_CLASS, TITLE);
    // Waits for the box to be visible before reading it.
    if (!box || !IsWindowVisible(box)) return;
    g_box.done = true;
    g_box.seen.Found = true;
    g_box.seen.Title = Text(box);
    g_box.seen.TopLevel = GetWindow(box, GW_OWNER) == nullptr;
    EnumChildWindows(box, ReadBoxControl, 0);
    // Sending IDOK as a command ends the box the way its OK button does, which lets show return.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace

SeenBox ShowAndClose(const std::function<void()>& show) {
    g_box = BoxWatch{};
    // A thread timer with no window is dispatched by any message loop on this thread, the box's
    // modal loop included, so ReadBox runs while show is still inside.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, ReadBox);
    show();
    KillTimer(nullptr, timer);
    return g_box.seen;
}

Input Key(unsigned vk) { return {Input::Kind::Key, vk, {}}; }
Input Letter(char c) {
    // The high byte of VkKeyScanA holds the shift state; only the low byte, the virtual key, is
    // kept, so 'g' becomes the G key without Shift.
    return {Input::Kind::Key, static_cast<unsigned>(LOBYTE(VkKeyScanA(c))), {}};
}
// The cast through unsigned char keeps bytes above 127 from sign-extending.
Input Alt(char c) { return {Input::Kind::AltKey, static_cast<unsigned char>(c), {}}; }
Input Click(const std::string& caption) { return {Input::Kind::Click, 0, caption}; }
Input Close() { return {Input::Kind::Close, 0, {}}; }

Seen Run(const std::vector<std::string>& cServer, const std::vector<Input>& inputs) {
    frmServerList::Show(cServer);
    HWND dialog = FindWindowA(DIALOG_CLASS, TITLE);
    // Inspect runs before the timer exists, so Seen holds the state the dialog opened with.
    Seen seen = Inspect(dialog);
    if (!dialog) return seen;
    g_playback = Playback{dialog, inputs, 0, false};
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, PlayNext);
    frmServerList::RunUntilUnloaded();
    KillTimer(nullptr, timer);
    // True when the inputs unloaded the dialog before PlayNext had to close it.
    seen.ClosedByInput = !g_playback.ClosedByDriver;
    g_playback = Playback{};
    return seen;
}

}  // namespace nativedialog

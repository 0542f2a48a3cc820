#include "app/win/frmServerList.h"

// Only the system's headers beside our toolkit-free ones: the platform layer's names would clash
// with the macros of <windows.h>.
#include <windows.h>

#include <array>
#include <cstdint>

#include "app/modServerList.h"
#include "app/win/modNativeDialog.h"

namespace frmServerList {

namespace {

using modNativeDialog::Twips;

constexpr int CLIENT_WIDTH = 5550;
constexpr int CLIENT_HEIGHT = 4215;
constexpr Twips LST_SERVER{120, 120, 5295, 3570};
// By btnCommand index: "&Annulla", "&Conferma".
constexpr std::array<Twips, 2> BTN_COMMAND{{{3960, 3760, 1455, 375}, {2400, 3760, 1455, 375}}};
constexpr std::array<const char*, 2> BTN_CAPTION{"&Annulla", "&Conferma"};

constexpr int ID_LSTSERVER = 100;
// btnCommand(Index) has the control number ID_BTNCOMMAND + Index. Neither is IDOK or IDCANCEL, so
// that Escape, which the dialog manager turns into IDCANCEL, presses no button.
constexpr int ID_BTNCOMMAND = 200;

struct Dialog {
    HWND Window = nullptr;
    std::vector<std::string> colServer;
    std::vector<std::string> lines;  // the names as bytes, line by line
};
Dialog g_dialog;

HWND Control(int id) { return GetDlgItem(g_dialog.Window, id); }

void PlaceControls(HWND window, int dpi) {
    // Made in tab order: the list, "&Annulla", "&Conferma".
    const auto make = [&](const wchar_t* cls, const char* text, DWORD style, DWORD exStyle, const Twips& at, int id) {
        modNativeDialog::MakeControl(window, cls, text, WS_TABSTOP | style, exStyle, at, id, dpi);
    };
    make(L"LISTBOX", "", WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS, WS_EX_CLIENTEDGE, LST_SERVER,
         ID_LSTSERVER);
    make(L"BUTTON", BTN_CAPTION[modServerList::BTN_ANNULLA], BS_PUSHBUTTON, 0, BTN_COMMAND[modServerList::BTN_ANNULLA],
         ID_BTNCOMMAND + modServerList::BTN_ANNULLA);
    make(L"BUTTON", BTN_CAPTION[modServerList::BTN_CONFERMA], BS_DEFPUSHBUTTON, 0, BTN_COMMAND[modServerList::BTN_CONFERMA],
         ID_BTNCOMMAND + modServerList::BTN_CONFERMA);
    SendMessageW(window, DM_SETDEFID, ID_BTNCOMMAND + modServerList::BTN_CONFERMA, 0);
}

void Form_Load() {
    HWND list = Control(ID_LSTSERVER);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    g_dialog.lines = modServerList::ListLines(g_dialog.colServer);
    // The names go to the list as the ANSI code page's bytes, the code page they were sent in: the
    // A message has the system read them in that code page.
    for (const auto& line : g_dialog.lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void btnCommand_Click(std::int16_t Index) {
    const auto selected = static_cast<int>(SendMessageA(Control(ID_LSTSERVER), LB_GETCURSEL, 0, 0));
    modServerList::WriteSelection(modServerList::ChosenText(Index, g_dialog.lines, selected));
    // Unloading the dialog: with no window left, the program ends.
    DestroyWindow(g_dialog.Window);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        g_dialog.Window = window;
        const int dpi = modNativeDialog::SystemDpi();
        modNativeDialog::PrepareWindow(window, modServerList::TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
        PlaceControls(window, dpi);
        Form_Load();
        return FALSE;  // the focus is given once the dialog is visible
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && (id == ID_BTNCOMMAND + modServerList::BTN_ANNULLA ||
                                             id == ID_BTNCOMMAND + modServerList::BTN_CONFERMA)) {
            btnCommand_Click(static_cast<std::int16_t>(id - ID_BTNCOMMAND));
            return TRUE;
        }
        return FALSE;  // IDCANCEL from Escape among them: no button of this dialog answers it
    }
    case WM_CLOSE:
        // The window frame's close unloads the dialog without writing.
        DestroyWindow(window);
        return TRUE;
    case WM_NCDESTROY:
        g_dialog.Window = nullptr;
        g_dialog.lines.clear();
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void Show(std::vector<std::string> cServer) {
    if (g_dialog.Window) return;
    g_dialog.colServer = std::move(cServer);
    HWND window = modNativeDialog::CreateDialogWindow(DialogProc);
    if (!window) return;
    ShowWindow(window, SW_SHOWNORMAL);
    // The program still holds the foreground (the progress window is up until this one shows), so
    // the system lets this window take it, and with it the keyboard: the list has the focus.
    SetForegroundWindow(window);
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(ID_LSTSERVER)), TRUE);
}

void RunUntilUnloaded() {
    MSG message;
    while (g_dialog.Window && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (g_dialog.Window && IsDialogMessageW(g_dialog.Window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace frmServerList

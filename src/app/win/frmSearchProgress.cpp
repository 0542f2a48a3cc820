#include "app/win/frmSearchProgress.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "app/win/modNativeDialog.h"

namespace frmSearchProgress {

namespace {

using modNativeDialog::Twips;
using Clock = modSearchProgress::SearchProgress::Clock;

// The same width and margins as the server list dialog.
constexpr int CLIENT_WIDTH = 5550;
constexpr int CLIENT_HEIGHT = 1560;
constexpr Twips LBL_SEARCH{120, 120, 5295, 300};
constexpr Twips PRG_SEARCH{120, 480, 5295, 375};
constexpr Twips BTN_ANNULLA{3960, 1080, 1455, 375};

constexpr int ID_LBLSEARCH = 100;
constexpr int ID_PRGSEARCH = 101;
// IDCANCEL, so that Escape, which the dialog manager turns into IDCANCEL, presses it.
constexpr int ID_BTNANNULLA = IDCANCEL;

// Often enough for the bar to move smoothly through a 2-second wait; the thread sleeps between.
// The timer also keeps the bar moving inside the system's own loops (a drag of the window); the
// message loop redraws at the same pace when no message comes, so that the end of the search is
// seen even when the timer could not be made.
constexpr UINT_PTR ID_REDRAW = 1;
constexpr UINT REDRAW_MS = 100;

enum class State { Searching, Finished, Cancelled };

struct Window {
    HWND Handle = nullptr;
    modSearchProgress::SearchProgress* Progress = nullptr;
    State Outcome = State::Searching;
};
Window g_window;

void Redraw() {
    if (!g_window.Handle || g_window.Outcome != State::Searching) return;
    SendDlgItemMessageW(g_window.Handle, ID_PRGSEARCH, PBM_SETPOS,
                        static_cast<WPARAM>(g_window.Progress->Permille(Clock::now())), 0);
    if (g_window.Progress->Finished()) {
        g_window.Outcome = State::Finished;
        KillTimer(g_window.Handle, ID_REDRAW);
        // Nothing more to press: the window stays up only until the next one is shown.
        EnableWindow(GetDlgItem(g_window.Handle, ID_BTNANNULLA), FALSE);
    }
}

void Cancel() {
    if (g_window.Outcome != State::Searching) return;
    g_window.Outcome = State::Cancelled;
    DestroyWindow(g_window.Handle);
}

void PlaceControls(HWND window, int dpi) {
    modNativeDialog::MakeControl(window, L"STATIC", modSearchProgress::SEARCH_TEXT, SS_LEFT | SS_NOPREFIX, 0,
                                 LBL_SEARCH, ID_LBLSEARCH, dpi);
    HWND bar = modNativeDialog::MakeControl(window, PROGRESS_CLASSW, "", 0, 0, PRG_SEARCH, ID_PRGSEARCH, dpi);
    SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
    const std::string caption = std::string("&") + modSearchProgress::CANCEL_TEXT;
    modNativeDialog::MakeControl(window, L"BUTTON", caption.c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, BTN_ANNULLA,
                                 ID_BTNANNULLA, dpi);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        g_window.Handle = window;
        const int dpi = modNativeDialog::SystemDpi();
        modNativeDialog::PrepareWindow(window, modServerList::TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
        PlaceControls(window, dpi);
        return TRUE;  // the focus on "Annulla", the only control that takes it
    }
    case WM_TIMER:
        if (wParam == ID_REDRAW) Redraw();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_BTNANNULLA && HIWORD(wParam) == BN_CLICKED) {
            Cancel();
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        Cancel();
        return TRUE;
    case WM_ENTERIDLE:
        // A message box of the program owns this window once the search is over: it has taken the
        // foreground from it, so the window may go from the screen now.
        if (g_window.Outcome == State::Finished && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
        return FALSE;
    case WM_DESTROY:
        KillTimer(window, ID_REDRAW);
        return FALSE;
    case WM_NCDESTROY:
        g_window.Handle = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

bool Run(modSearchProgress::SearchProgress& progress) {
    // The bar's class is registered by the common controls; the ones the activation context names,
    // when visual styles are on, so that the bar is drawn as the list dialog's controls are.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);

    Close();
    g_window = Window{nullptr, &progress, State::Searching};
    HWND window = modNativeDialog::CreateDialogWindow(DialogProc);
    if (!window) {
        // Without the window the search still has to end before the list can come.
        progress.WaitUntilFinished();
        return true;
    }
    Redraw();
    if (g_window.Outcome == State::Finished) {
        // A search already over shows no window.
        Close();
        return true;
    }
    SetTimer(window, ID_REDRAW, REDRAW_MS, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);

    while (g_window.Handle && g_window.Outcome == State::Searching) {
        // Wakes for a message or after one redraw interval, whichever comes first.
        MsgWaitForMultipleObjectsEx(0, nullptr, REDRAW_MS, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        bool quit = false;
        while (g_window.Handle && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
            // Enter must not end a search by accident: only a click, Alt+A, Space on the button or
            // Escape cancels.
            if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) continue;
            if (g_window.Handle && IsDialogMessageW(g_window.Handle, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (quit) {
            // The thread's loop was told to quit: the window goes, the search is waited for as
            // without a window, and the quit is passed on to the loop that comes next.
            Close();
            progress.WaitUntilFinished();
            PostQuitMessage(static_cast<int>(message.wParam));
            return true;
        }
        Redraw();
    }
    if (g_window.Outcome == State::Searching) progress.WaitUntilFinished();  // the window went some other way
    return g_window.Outcome != State::Cancelled;
}

void Close() {
    if (g_window.Handle) DestroyWindow(g_window.Handle);
}

void* Handle() { return g_window.Handle; }

}  // namespace frmSearchProgress

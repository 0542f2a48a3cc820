#pragma once
// Module modNativeDialog: what the program's native windows share: a layout kept in twips and
// scaled with the screen's dots per inch, an empty dialog in the system's dialog font whose
// controls are made once it exists, centring on the work area, the program's icons. Used by the
// dialog code only, which includes <windows.h> before this header.
#include <vector>

namespace modNativeDialog {

// A control's place in twips, 1440 to the inch: 15 to a pixel at 96 dots per inch, fewer on a
// screen set to more dots per inch.
struct Twips {
    int Left, Top, Width, Height;
};

// Every native window of the program: a fixed frame with a title and a close box, no menu.
constexpr DWORD DIALOG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD DIALOG_EX_STYLE = WS_EX_DLGMODALFRAME;

int Px(int twips, int dpi);
int SystemDpi();

// The in-memory template of an empty dialog of the style above, in "MS Shell Dlg" 8 points.
std::vector<WORD> DialogTemplate();

// Gives the dialog its title (one of the program's windows-1252 texts, shown through the wide
// call) and the program's icons, sizes its client area to the twips given and centres it on the
// work area.
void PrepareWindow(HWND window, const char* title, int clientWidth, int clientHeight, int dpi);

// A child control (a Unicode window) in the dialog's font, visible, at its place, with one of the
// program's windows-1252 texts; nullptr when it cannot be made.
HWND MakeControl(HWND window, const wchar_t* cls, const char* text, DWORD style, DWORD exStyle, const Twips& at, int id,
                 int dpi);

// Makes the dialog from the template as a Unicode window; nullptr when it cannot be made.
HWND CreateDialogWindow(DLGPROC procedure);

}  // namespace modNativeDialog

#include <windows.h>

#include "app/win/modNativeDialog.h"

#include <string_view>

#include "app/win/modWideText.h"
#include "app/win/resource.h"

namespace modNativeDialog {

int Px(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Controls are made in WM_INITDIALOG rather than in the template, where their places can be given
// in pixels.
std::vector<WORD> DialogTemplate() {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = DIALOG_STYLE;
    header->dwExtendedStyle = DIALOG_EX_STYLE;
    words.push_back(0);  // no menu
    words.push_back(0);  // the predefined dialog class
    words.push_back(0);  // no title yet: set once the window exists
    words.push_back(8);  // font size in points
    for (const wchar_t c : std::wstring_view(L"MS Shell Dlg")) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

namespace {

// One icon of each size for every window of the program, loaded once: icons sent with WM_SETICON
// stay the sender's to destroy, and shared ones (LR_SHARED) the system frees with the module.
HICON ProgramIcon(int sizeMetric) {
    const int size = GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LUMORA), IMAGE_ICON, size, size, LR_SHARED));
}

void SetIcons(HWND window) {
    static const HICON small = ProgramIcon(SM_CXSMICON);
    static const HICON big = ProgramIcon(SM_CXICON);
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
}

}  // namespace

void PrepareWindow(HWND window, const char* title, int clientWidth, int clientHeight, int dpi) {
    SetWindowTextW(window, modWideText::Wide(title).c_str());
    SetIcons(window);
    RECT frame{0, 0, Px(clientWidth, dpi), Px(clientHeight, dpi)};
    AdjustWindowRectEx(&frame, DIALOG_STYLE, FALSE, DIALOG_EX_STYLE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MakeControl(HWND window, const wchar_t* cls, const char* text, DWORD style, DWORD exStyle, const Twips& at, int id,
                 int dpi) {
    const auto font = static_cast<WPARAM>(SendMessageW(window, WM_GETFONT, 0, 0));
    HWND control = CreateWindowExW(exStyle, cls, modWideText::Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                   Px(at.Left, dpi), Px(at.Top, dpi), Px(at.Width, dpi), Px(at.Height, dpi), window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control) SendMessageW(control, WM_SETFONT, font, FALSE);
    return control;
}

HWND CreateDialogWindow(DLGPROC procedure) {
    const std::vector<WORD> dialogTemplate = DialogTemplate();
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                                      nullptr, procedure, 0);
}

}  // namespace modNativeDialog

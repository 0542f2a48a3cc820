#pragma once
// What the native window tests read off a window of this process: its text, where one of its
// controls lies in its client area, and whether it stands centred on the work area.
#include <windows.h>

#include <string>

#include "NativeDialogDriver.h"

namespace nativedialog {

inline std::string Text(HWND window) {
    char buffer[256] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

inline Rect ClientRect(HWND window, HWND control) {
    if (!control) return {};
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Centred on the work area to the pixel, as the forms place themselves.
inline bool CentredOnWorkArea(HWND window) {
    RECT frame{}, work{};
    GetWindowRect(window, &frame);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const long width = frame.right - frame.left, height = frame.bottom - frame.top;
    return frame.left == work.left + (work.right - work.left - width) / 2 &&
           frame.top == work.top + (work.bottom - work.top - height) / 2;
}

}  // namespace nativedialog

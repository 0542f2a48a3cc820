#pragma once
// What the native window tests read off a window of this process: its text, and where one of its
// controls lies in its client area.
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

}  // namespace nativedialog

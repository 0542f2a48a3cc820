#pragma once
// Module modMessageBox: the program's message boxes, in the form the program runs in (a window,
// or a line on the terminal). Installed as the platform's message box, so boxes asked for by the
// lower layers look the same.
#include <cstdint>
#include <string>

class WindowForm;

namespace modMessageBox {

// Routes platform::MessageBox to the window form from now on, or to the terminal when there is none.
void Install(WindowForm* window);

// A modal box with the text and title (windows-1252 bytes) and one OK button; returns IDOK.
// The type's icon bits choose the icon; MB_OK alone shows none.
std::int32_t Show(const std::string& text, const std::string& title, std::int32_t type);

}  // namespace modMessageBox

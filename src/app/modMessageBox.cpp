/*
 * Every platform message box goes through Show, which hands it to the installed window form or,
 * with none, writes it to standard output and answers IDOK.
 */
#include "app/modMessageBox.h"

#include <iostream>

#include "app/WindowForm.h"
#include "app/modTerminalForm.h"
#include "platform/MessageBox.h"

namespace modMessageBox {

namespace {

// Null until Install is given a form; Install(nullptr) sends boxes back to the terminal.
WindowForm* g_window = nullptr;

}  // namespace

void Install(WindowForm* window) {
    g_window = window;
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, std::int32_t type) { return Show(text, caption, type); });
}

std::int32_t Show(const std::string& text, const std::string& title, std::int32_t type) {
    if (g_window) return g_window->ShowMessage(text, title, type);
    modTerminalForm::ShowMessage(text, title, std::cout);
    return platform::IDOK;
}

}  // namespace modMessageBox

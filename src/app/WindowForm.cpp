/*
 * The default fatal error: the form's own box with the error icon.
 */
#include "app/WindowForm.h"

#include "platform/MessageBox.h"

void WindowForm::ShowFatalError(const std::string& text, const std::string& title) {
    ShowMessage(text, title, platform::MB_ICONERROR);
}

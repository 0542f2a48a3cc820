// The system's message box, until the application installs its own window.
#include "platform/MessageBox.h"

#include <utility>

#include "platform/win/Native.h"

namespace platform {

namespace {
MessageBoxHandler g_handler;
}

std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    if (g_handler) return g_handler(text, caption, type);
    return win::ShowMessageBox(text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(g_handler, std::move(handler));
}

}  // namespace platform

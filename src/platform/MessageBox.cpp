// The application's own window, once installed, shows every box; until then the backend's.
#include "platform/MessageBox.h"

#include <utility>

#include "platform/Backend.h"

namespace platform {

namespace {
MessageBoxHandler g_handler;
}

std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    if (g_handler) return g_handler(text, caption, type);
    return backend::ShowMessageBox(text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(g_handler, std::move(handler));
}

}  // namespace platform

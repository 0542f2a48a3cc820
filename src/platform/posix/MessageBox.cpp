#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
MessageBoxHandler g_handler;
}

std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    if (g_handler) return g_handler(text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return IDOK;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(g_handler, std::move(handler));
}

}  // namespace platform

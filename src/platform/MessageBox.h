#pragma once
// Stand-in for the modal message box. The application installs its own window through
// SetMessageBoxHandler; until then a box is one line on stderr ("title: text") and answers OK.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum : std::int32_t {
    MB_OK = 0x0,
    MB_ICONERROR = 0x10,
    MB_ICONINFORMATION = 0x40,
    IDOK = 1,
};

using MessageBoxHandler =
    std::function<std::int32_t(const std::string& text, const std::string& caption, std::int32_t type)>;

// Shows the box and returns the button the user chose (IDOK for an OK-only box).
std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t type = MB_OK);
// Installs a handler and returns the previous one; an empty handler restores the stderr line.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform

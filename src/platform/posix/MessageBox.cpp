// No box to show here: one line on stderr, answered OK.
#include <cstdio>

#include "platform/Backend.h"
#include "platform/MessageBox.h"

namespace platform::backend {

std::int32_t ShowMessageBox(const std::string& text, const std::string& caption, std::int32_t) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace platform::backend

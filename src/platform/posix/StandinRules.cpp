#include "platform/posix/StandinRules.h"

#include <cstdlib>
#include <cstring>

#include "platform/TestHooks.h"

namespace platform {

namespace standin {

bool WindowsRules() {
    // Read once: a program must not change rules half-way through a run.
    static const bool windows = [] {
        const char* value = std::getenv("LUMORA_STANDIN_RULES");
        return value != nullptr && std::strcmp(value, "windows") == 0;
    }();
    return windows;
}

int& LastErrorSlot() {
    thread_local int slot = 0;
    return slot;
}

}  // namespace standin

bool FollowsWindowsSocketRules() { return standin::WindowsRules(); }

}  // namespace platform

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

std::chrono::microseconds TimedWaitLength(std::chrono::microseconds asked) {
    if (!WindowsRules() || asked.count() <= 0) return asked;
    return (asked + TIMER_TICK - std::chrono::microseconds(1)) / TIMER_TICK * TIMER_TICK;
}

int& LastErrorSlot() {
    thread_local int slot = 0;
    return slot;
}

}  // namespace standin

bool FollowsWindowsSocketRules() { return standin::WindowsRules(); }

}  // namespace platform

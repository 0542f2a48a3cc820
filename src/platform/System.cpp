// The service in force: the real one, or the double a test installed.
#include "platform/System.h"
#include "platform/ServiceSwap.h"

namespace platform {

namespace {

SystemServices g_real;
SystemServices* g_current = &g_real;

}  // namespace

SystemServices& System() { return *g_current; }

SystemServices* SetSystem(SystemServices* replacement) {
    return SwapService(g_current, g_real, replacement);
}

}  // namespace platform

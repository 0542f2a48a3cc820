// The service in force: the real one, or the double a test installed.
#include "platform/NetworkAdapters.h"
#include "platform/ServiceSwap.h"

namespace platform {

namespace {

NetworkAdapterServices g_real;
NetworkAdapterServices* g_current = &g_real;

}  // namespace

NetworkAdapterServices& NetworkAdapters() { return *g_current; }

NetworkAdapterServices* SetNetworkAdapters(NetworkAdapterServices* replacement) {
    return SwapService(g_current, g_real, replacement);
}

}  // namespace platform

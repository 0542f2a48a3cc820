// The real activation-context calls, the common-controls initialisation and IsOS, with the record
// of what was asked that the application's choice of style reads.
#include "platform/VisualStyles.h"

#include "platform/win/Native.h"
#include "platform/ServiceSwap.h"

namespace platform {

namespace {

VisualStylesServices g_real;
VisualStylesServices* g_current = &g_real;

// The size of the context record as the program fills it (its 32-bit layout); the system's own
// record is built from the fields.
constexpr std::uint32_t kProgramRecordSize = 32;

}  // namespace

bool VisualStylesServices::IsOS(std::uint32_t dwOS) { return win::IsOSNamed(dwOS) == 1; }

std::int32_t VisualStylesServices::IsOSByOrdinal(std::uint32_t dwOS) { return win::IsOSOrdinal(dwOS) == 1 ? 1 : 0; }

std::string VisualStylesServices::GetSystemDirectory() { return win::SystemFolder(); }

ActCtxHandle VisualStylesServices::CreateActCtx(const ACTCTX& context) {
    record_.ContextRequested = true;
    record_.ManifestSource = context.lpSource;
    record_.ManifestResource = context.lpResourceName;
    if (context.cbSize != kProgramRecordSize) return INVALID_HANDLE_VALUE;
    const std::intptr_t h = win::CreateContext(context.dwFlags, context.lpSource, context.lpResourceName);
    if (h == -1) return INVALID_HANDLE_VALUE;
    lastCreated_ = h;
    return h;
}

bool VisualStylesServices::ActivateActCtx(ActCtxHandle handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == 0) return false;
    if (!win::ActivateContext(handle)) return false;
    record_.Activated = true;
    return true;
}

bool VisualStylesServices::InitCommonControlsEx(const INITCOMMONCONTROLSEX& init) {
    if (!win::InitCommonControls(init.dwSize, init.dwICC)) return false;
    record_.CommonControlsInitialized = true;
    record_.CommonControlsClasses |= init.dwICC;
    return true;
}

void VisualStylesServices::Reset() {
    record_ = VisualStylesRecord{};
    lastCreated_ = 0;
    nextHandle_ = 1;
}

VisualStylesServices& VisualStyles() { return *g_current; }

VisualStylesServices* SetVisualStyles(VisualStylesServices* replacement) {
    return SwapService(g_current, g_real, replacement);
}

}  // namespace platform

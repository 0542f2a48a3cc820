// The record of what the program asked for, which the application's choice of style reads, kept
// over the backend's calls; and the swap for tests' doubles.
#include "platform/VisualStyles.h"

#include "platform/Backend.h"
#include "platform/ServiceSwap.h"

namespace platform {

namespace {

VisualStylesServices g_real;
VisualStylesServices* g_current = &g_real;

// The size of the context record as the program fills it (its 32-bit layout); the system's own
// record is built from the fields.
constexpr std::uint32_t kProgramRecordSize = 32;

}  // namespace

bool VisualStylesServices::IsOS(std::uint32_t dwOS) { return backend::IsOSNamed(dwOS) == 1; }

std::int32_t VisualStylesServices::IsOSByOrdinal(std::uint32_t dwOS) { return backend::IsOSOrdinal(dwOS) == 1 ? 1 : 0; }

std::string VisualStylesServices::GetSystemDirectory() { return backend::SystemFolder(); }

ActCtxHandle VisualStylesServices::CreateActCtx(const ACTCTX& context) {
    record_.ContextRequested = true;
    record_.ManifestSource = context.lpSource;
    record_.ManifestResource = context.lpResourceName;
    if (context.cbSize != kProgramRecordSize) return INVALID_HANDLE_VALUE;
    const std::intptr_t h =
        backend::CreateContext(context.dwFlags, context.lpSource, context.lpResourceName, GetSystemDirectory());
    return h == -1 ? INVALID_HANDLE_VALUE : h;
}

bool VisualStylesServices::ActivateActCtx(ActCtxHandle handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == 0) return false;
    if (!backend::ActivateContext(handle)) return false;
    record_.Activated = true;
    return true;
}

bool VisualStylesServices::InitCommonControlsEx(const INITCOMMONCONTROLSEX& init) {
    if (!backend::InitCommonControls(init.dwSize, init.dwICC)) return false;
    record_.CommonControlsInitialized = true;
    record_.CommonControlsClasses |= init.dwICC;
    return true;
}

void VisualStylesServices::Reset() {
    record_ = VisualStylesRecord{};
    backend::ForgetContexts();
}

VisualStylesServices& VisualStyles() { return *g_current; }

VisualStylesServices* SetVisualStyles(VisualStylesServices* replacement) {
    return SwapService(g_current, g_real, replacement);
}

}  // namespace platform

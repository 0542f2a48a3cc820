#include "platform/VisualStyles.h"
#include "platform/ServiceSwap.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

VisualStylesServices g_real;
VisualStylesServices* g_current = &g_real;

constexpr std::int32_t kShellManifestResource = 124;

bool IsModuleFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

}  // namespace

bool VisualStylesServices::IsOS(std::uint32_t dwOS) {
    return dwOS == OS_XPORGREATER || dwOS == OS_ANYSERVER;
}

std::int32_t VisualStylesServices::IsOSByOrdinal(std::uint32_t dwOS) {
    return IsOS(dwOS) ? 1 : 0;
}

std::string VisualStylesServices::GetSystemDirectory() {
    return "/usr/lib";
}

ActCtxHandle VisualStylesServices::CreateActCtx(const ACTCTX& context) {
    record_.ContextRequested = true;
    record_.ManifestSource = context.lpSource;
    record_.ManifestResource = context.lpResourceName;
    if (context.cbSize != 32 || (context.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) == 0) return INVALID_HANDLE_VALUE;

    std::string shell = GetSystemDirectory();
    if (!shell.empty() && shell.back() != '/') shell += '/';
    shell += "Shell32.dll";
    const bool fromShell = context.lpSource == shell && context.lpResourceName == kShellManifestResource;
    if (!fromShell && !IsModuleFile(context.lpSource)) return INVALID_HANDLE_VALUE;
    lastCreated_ = nextHandle_++;
    return lastCreated_;
}

bool VisualStylesServices::ActivateActCtx(ActCtxHandle handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == 0 || handle > lastCreated_) return false;
    record_.Activated = true;
    return true;
}

bool VisualStylesServices::InitCommonControlsEx(const INITCOMMONCONTROLSEX& init) {
    if (init.dwSize != 8) return false;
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

// No manifest machinery here: a context is a number, made for the system's shell module (resource
// 124) or for a module file that exists, and only the last one made can be activated.
#include <filesystem>
#include <system_error>

#include "platform/Backend.h"
#include "platform/VisualStyles.h"

namespace fs = std::filesystem;

namespace platform::backend {

namespace {

constexpr std::int32_t kShellManifestResource = 124;

std::intptr_t g_lastCreated = 0;
std::intptr_t g_nextHandle = 1;

bool IsModuleFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

}  // namespace

// This platform counts as "XP or later" and as a server-capable system, the two values the program
// asks, through either entry point.
int IsOSNamed(std::uint32_t dwOS) { return dwOS == OS_XPORGREATER || dwOS == OS_ANYSERVER ? 1 : 0; }
int IsOSOrdinal(std::uint32_t dwOS) { return IsOSNamed(dwOS); }

std::string SystemFolder() { return "/usr/lib"; }

std::intptr_t CreateContext(std::uint32_t flags, const std::string& source, std::int32_t resource,
                            const std::string& systemFolder) {
    if ((flags & ACTCTX_FLAG_RESOURCE_NAME_VALID) == 0) return -1;
    std::string shell = systemFolder;
    if (!shell.empty() && shell.back() != '/') shell += '/';
    shell += "Shell32.dll";
    const bool fromShell = source == shell && resource == kShellManifestResource;
    if (!fromShell && !IsModuleFile(source)) return -1;
    g_lastCreated = g_nextHandle++;
    return g_lastCreated;
}

bool ActivateContext(std::intptr_t handle) { return handle <= g_lastCreated; }

bool InitCommonControls(std::uint32_t size, std::uint32_t) { return size == 8; }

void ForgetContexts() {
    g_lastCreated = 0;
    g_nextHandle = 1;
}

}  // namespace platform::backend

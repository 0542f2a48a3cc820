#include <windows.h>
#include <commctrl.h>

#include "platform/win/Native.h"

namespace platform::backend {

namespace {

using IsOSProc = BOOL(WINAPI*)(DWORD);

int AskIsOS(LPCSTR entry, std::uint32_t dwOS) {
    HMODULE shlwapi = ::LoadLibraryA("shlwapi.dll");
    if (!shlwapi) return -1;
    const auto proc = reinterpret_cast<IsOSProc>(reinterpret_cast<void*>(::GetProcAddress(shlwapi, entry)));
    return proc ? (proc(dwOS) ? 1 : 0) : -1;
}

}  // namespace

int IsOSNamed(std::uint32_t dwOS) { return AskIsOS("IsOS", dwOS); }
// The entry point that older systems export by number only.
int IsOSOrdinal(std::uint32_t dwOS) { return AskIsOS(MAKEINTRESOURCEA(437), dwOS); }

std::string SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return win::WideToUtf8(std::wstring(path, n));
}

std::intptr_t CreateContext(std::uint32_t flags, const std::string& source, std::int32_t resource, const std::string&) {
    // The wide call with the module's path in the system's own form: the A call would take the
    // path through the ANSI code page and miss a folder named outside it.
    const std::wstring module = win::WidePath(source);
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = flags;
    context.lpSource = module.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(resource);
    const HANDLE h = ::CreateActCtxW(&context);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

bool ActivateContext(std::intptr_t handle) {
    ULONG_PTR cookie = 0;
    return ::ActivateActCtx(reinterpret_cast<HANDLE>(handle), &cookie) != FALSE;
}

bool InitCommonControls(std::uint32_t size, std::uint32_t classes) {
    INITCOMMONCONTROLSEX init{};
    init.dwSize = size;
    init.dwICC = classes;
    return ::InitCommonControlsEx(&init) != FALSE;
}

// The system's contexts live as long as the process.
void ForgetContexts() {}

}  // namespace platform::backend

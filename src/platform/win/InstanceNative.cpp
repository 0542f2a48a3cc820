#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

// A path as the file system names it, in one case: one folder reached as "x:\app", "X:\APP", by
// its short 8.3 name or through a mapped drive gives one text. The system resolves the name on an
// open handle (GetFinalPathNameByHandle); where that cannot be done, the full path stands in.
// File names compare without regard to case (Naming Files, Paths, and Namespaces), while kernel
// object names are compared as they are (CreateMutex: "the name is case sensitive"), hence the
// folding, by the invariant locale so that no user's language changes it.
std::wstring PathKey(const std::wstring& path) {
    std::wstring name;
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::wstring buffer(32768, L'\0');
        const DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0 && n < buffer.size()) name.assign(buffer.data(), n);
        ::CloseHandle(h);
    }
    if (name.empty()) {
        std::wstring buffer(32768, L'\0');
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        name = n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : path;
    }
    while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    if (name.empty()) return name;
    std::wstring upper(name.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                  upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return n == static_cast<int>(name.size()) ? upper : name;
}

// Object names may hold no "\" past the namespace and are limited in length, so the folder is
// named by a hash of its key. Global\: the users of a shared folder each run in a session of their
// own, and only the global namespace is seen from all sessions (Kernel Object Namespaces).
std::wstring MutexName(const std::wstring& key) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the UTF-16 units
    for (const wchar_t c : key) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(hash));
    return L"Global\\Lumora-" + std::wstring(text);
}

std::wstring ProcessImage(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    const bool known = ::QueryFullProcessImageNameW(process, 0, buffer.data(), &size);
    ::CloseHandle(process);
    return known ? std::wstring(buffer.data(), size) : std::wstring();
}

struct Search {
    std::wstring folder;  // the key of the application folder
    HWND found = nullptr;
};

// The first shown window (in Z order, the one on top) of another process whose executable lies in
// the folder: the dialog, or a box, which may be owned by a window already hidden. The program's
// other tools there show no window of their own.
BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    if (!::IsWindowVisible(window)) return TRUE;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == 0 || pid == ::GetCurrentProcessId()) return TRUE;
    const std::wstring image = ProcessImage(pid);
    const auto separator = image.find_last_of(L"\\/");
    if (separator == std::wstring::npos || PathKey(image.substr(0, separator)) != search.folder) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

std::intptr_t CreateFolderMutex(const std::string& folder, int& state) {
    state = 2;
    const std::wstring key = PathKey(WidePath(folder));
    if (key.empty()) return 0;
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(key).c_str());
    const DWORD error = ::GetLastError();
    if (mutex) {
        state = error == ERROR_ALREADY_EXISTS ? 1 : 0;
    } else if (error == ERROR_ACCESS_DENIED) {
        // It exists, made by another user whose object's default security admits only its maker:
        // that user's copy runs from this folder.
        state = 1;
    }
    return reinterpret_cast<std::intptr_t>(mutex);
}

void CloseHandleValue(std::intptr_t handle) {
    if (handle) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Another process may take the foreground only while the user's last input went to it or it was
// just started by the one that had it (SetForegroundWindow, its remarks): this copy, started now,
// may, and passes the foreground on. The window brought forward is what the copy shows on top,
// the box above its dialog among them (GetLastActivePopup).
bool ActivateWindowOfFolder(const std::string& folder) {
    Search search;
    search.folder = PathKey(WidePath(folder));
    if (search.folder.empty()) return false;
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    HWND root = ::GetAncestor(search.found, GA_ROOTOWNER);
    HWND top = ::GetLastActivePopup(root ? root : search.found);
    if (!top || !::IsWindowVisible(top)) top = search.found;
    return ::SetForegroundWindow(top) != FALSE;
}

}  // namespace platform::win

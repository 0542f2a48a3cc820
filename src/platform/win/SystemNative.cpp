#include <windows.h>
#include <shlobj.h>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

std::string Slashed(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

Clock FromSystemTime(const SYSTEMTIME& t) {
    return Clock{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

// The wide calls, so that a folder named outside the ANSI code page is reported as it is: the A
// calls would put "?" in its place, and every file of the program would then be looked for
// elsewhere.
std::string ModulePath() {
    // A path longer than the classic limit is cut by the system and then reported as such.
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return Slashed(WideToUtf8(path));
}

std::string DocumentsPath() {
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE)) return {};
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return Slashed(WideToUtf8(path));
}

std::string CurrentPath() {
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return Slashed(WideToUtf8(path));
}

Clock LocalClock() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return FromSystemTime(t);
}

Clock UtcClock() {
    SYSTEMTIME t;
    ::GetSystemTime(&t);
    return FromSystemTime(t);
}

std::string ComputerNameText() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size)) return {};
    return std::string(name, size);
}

bool VersionRecord(std::uint32_t& platformId, std::uint32_t& major, std::uint32_t& minor) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
    platformId = info.dwPlatformId;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    return true;
}

bool UserIsAdmin() { return ::IsUserAnAdmin() != FALSE; }

void SleepFor(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

HANDLE StdHandle(int which) {
    return ::GetStdHandle(which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console outlives the program, and whoever started it keeps its own settings: a mode the
// program changed is given back when it ends.
struct ConsoleModes {
    HANDLE handle[3] = {};
    DWORD mode[3] = {};
    ~ConsoleModes() {
        for (int i = 0; i < 3; ++i)
            if (handle[i]) ::SetConsoleMode(handle[i], mode[i]);
    }
};
ConsoleModes g_consoleModes;

}  // namespace

bool StreamIsConsole(int which) {
    const HANDLE h = StdHandle(which);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// GetConsoleMode fails for a file or a pipe. A console follows escape sequences only with
// virtual-terminal processing on, which Windows 10 and later switch on when asked and earlier
// systems refuse (SetConsoleMode fails).
int OpenConsoleStream(int which) {
    const HANDLE h = StdHandle(which);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return 0;
    if (which == 0) return 1;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return 2;
    if (!::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return 1;
    if (!g_consoleModes.handle[which]) {
        g_consoleModes.handle[which] = h;
        g_consoleModes.mode[which] = mode;
    }
    return 2;
}

// The wide call writes characters, which the console shows whatever its code page.
bool WriteConsoleText(int which, std::u16string_view text) {
    const HANDLE h = StdHandle(which);
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(text.size() < 8192 ? text.size() : 8192);
        DWORD written = 0;
        if (!::WriteConsoleW(h, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace platform::win

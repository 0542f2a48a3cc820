// The kernel and shell calls themselves. Paths come back as UTF-8 with "/" as the separator, as
// everywhere in the program; the file calls turn them back into the system's wide form.
#include "platform/System.h"

#include "platform/CodePage.h"
#include "platform/win/Native.h"

namespace platform {

namespace {

DateTime FromClock(const win::Clock& c) {
    return DateTime{c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond};
}

}  // namespace

std::string PathInAnsi(const std::string& path) { return win::Utf8ToAnsi(path); }

// Converts to Windows-1252 and then turns every "/" into "\" for the user's eyes; PathInAnsi does
// no such swap.
std::string PathForDisplay(const std::string& path) {
    std::string shown = Utf8ToWindows1252(path);
    for (char& c : shown) {
        if (c == '/') c = '\\';
    }
    return shown;
}

std::string PathFromAnsi(const std::string& text) { return win::AnsiToUtf8(text); }

// Everything before the last "/" of the module path. A path without one, including the empty path
// ModulePath gives when the system call fails, yields an empty folder.
std::string SystemServices::ApplicationFolder() {
    const std::string path = ModuleFileName();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Drops the folder and the last extension, so "C:/App/tool.v2.exe" gives "tool.v2"; dot > 0 keeps
// a name such as ".profile" whole instead of emptying it.
std::string SystemServices::ExecutableName() {
    const std::string path = ModuleFileName();
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string SystemServices::ModuleFileName() { return win::ModulePath(); }
std::string SystemServices::DocumentsFolder() { return win::DocumentsPath(); }
std::string SystemServices::CurrentDirectory() { return win::CurrentPath(); }
DateTime SystemServices::LocalTime() { return FromClock(win::LocalClock()); }
DateTime SystemServices::SystemTime() { return FromClock(win::UtcClock()); }
// Monotonic, unlike LocalTime and SystemTime, so intervals measured with it hold across changes of
// the wall clock.
std::chrono::steady_clock::time_point SystemServices::Now() { return std::chrono::steady_clock::now(); }
std::string SystemServices::ComputerName() { return win::ComputerNameText(); }

// Known is false when the system call fails, and the three numbers then keep OSVersionInfo's
// defaults.
OSVersionInfo SystemServices::GetVersionEx() {
    OSVersionInfo v;
    v.Known = win::VersionRecord(v.PlatformId, v.MajorVersion, v.MinorVersion);
    return v;
}

bool SystemServices::IsUserAnAdmin() { return win::UserIsAdmin(); }
void SystemServices::Sleep(std::uint32_t milliseconds) { win::SleepFor(milliseconds); }

}  // namespace platform

#pragma once
// Stand-in for the kernel and shell calls the program makes: its own folder and name, the user's
// documents folder, the clocks, the computer name, elevation and sleeping. Tests swap the whole
// service for a double through SetSystem().
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct DateTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    int Millisecond = 0;
};

// What the version query (GetVersionExA) reports; Known is false when the query failed.
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
struct OSVersionInfo {
    bool Known = false;
    std::uint32_t PlatformId = 0;
    std::uint32_t MajorVersion = 0;
    std::uint32_t MinorVersion = 0;
};

class SystemServices {
public:
    virtual ~SystemServices() = default;
    // Folder of the running executable, "/"-separated, without a trailing "/".
    virtual std::string ApplicationFolder();
    // File name of the running executable without folder and without extension.
    virtual std::string ExecutableName();
    // Full path of the running executable (GetModuleFileNameA).
    virtual std::string ModuleFileName();
    // The user's documents folder, or "" when it does not exist (never created here).
    virtual std::string DocumentsFolder();
    // The process's current directory.
    virtual std::string CurrentDirectory();
    virtual DateTime LocalTime();
    virtual DateTime SystemTime();  // UTC
    // A monotonic clock for waits and time-outs.
    virtual std::chrono::steady_clock::time_point Now();
    // The computer name as GetComputerNameA gives it: the NetBIOS name (ComputerNameOfHost).
    virtual std::string ComputerName();
    virtual OSVersionInfo GetVersionEx();
    // The NT family from version 6 (the systems with user account control).
    virtual bool IsNT6OrLater() {
        const OSVersionInfo v = GetVersionEx();
        return v.Known && v.PlatformId == VER_PLATFORM_WIN32_NT && v.MajorVersion >= 6;
    }
    // Windows NT 4.0 or an older NT: the systems that bind a socket before connecting it.
    bool IsNT4OrOlder() {
        const OSVersionInfo v = GetVersionEx();
        return v.Known && v.PlatformId == VER_PLATFORM_WIN32_NT && v.MajorVersion <= 4;
    }
    virtual bool IsUserAnAdmin();
    virtual void Sleep(std::uint32_t milliseconds);
};

// Paths. The program holds a path as UTF-8 with "/" between its parts (on Windows the system's
// wide form converted; here the file system's bytes, UTF-8 by convention), so that a folder named
// in any script is reached. Two other forms exist only to be shown:
// - the path as the ANSI calls give it ("?" for a letter outside the ANSI code page), for texts
//   of the code page such as the trace file's header;
std::string PathInAnsi(const std::string& path);
// - the path as the system writes it ("\" on Windows) in windows-1252, for the program's messages.
std::string PathForDisplay(const std::string& path);
// A path written as a text of the ANSI code page (a settings file's FOLDER) in the program's form.
std::string PathFromAnsi(const std::string& text);

// The computer name Windows derives from a host name: its first label, cut to 15 characters
// (MAX_COMPUTERNAME_LENGTH), in the code page's upper case.
std::string ComputerNameOfHost(std::string_view hostName);

// The service in force; the real one unless a test installed a double.
SystemServices& System();
// Installs a double (not owned); nullptr restores the real service. Returns the previous one.
SystemServices* SetSystem(SystemServices* replacement);

}  // namespace platform

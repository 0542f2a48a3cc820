#pragma once
// Stand-in for the kernel and shell calls the program makes: its own folder and name, the user's
// documents folder, the clocks, the computer name, elevation and sleeping. Tests swap the whole
// service for a double through SetSystem().
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

struct DateTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    int Millisecond = 0;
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
    virtual std::string ComputerName();
    virtual bool IsNT6OrLater();
    virtual bool IsUserAnAdmin();
    virtual void Sleep(std::uint32_t milliseconds);
};

// The service in force; the real one unless a test installed a double.
SystemServices& System();
// Installs a double (not owned); nullptr restores the real service. Returns the previous one.
SystemServices* SetSystem(SystemServices* replacement);

}  // namespace platform

#include "platform/System.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <sys/time.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Conversions.h"
#include "platform/posix/StandinRules.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// tm counts years from 1900 and months from 0; microseconds are cut to whole milliseconds, so
// 999999 gives 999.
DateTime FromTm(const std::tm& tm, long microseconds) {
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    static_cast<int>(microseconds / 1000)};
}

// XDG_DOCUMENTS_DIR from the user's dirs file, "$HOME/..." expanded; falls back to ~/Documents.
std::string XdgDocuments() {
    const char* home = std::getenv("HOME");
    // Without HOME the result is empty, which makes DocumentsFolder answer empty.
    if (!home || !*home) return {};
    std::string configHome;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) configHome = c;
    else configHome = std::string(home) + "/.config";
    std::ifstream dirs(configHome + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        line = std::string(Trim(line, " \t"));
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        // Surrounding quotes are stripped and only a leading "$HOME" is expanded, so "$HOME/Docs"
        // becomes HOME followed by "/Docs"; any other variable stays as written.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = std::string(home) + value.substr(5);
        return value;
    }
    // Also reached when the dirs file cannot be opened, since getline then fails at once.
    return std::string(home) + "/Documents";
}

}  // namespace

// The stand-in's ANSI code page is windows-1252 read as bytes: a path is shown as it is.
std::string PathInAnsi(const std::string& path) { return path; }
// Unlike its two neighbours, this one converts the UTF-8 path to windows-1252 for display.
std::string PathForDisplay(const std::string& path) { return Utf8ToWindows1252(path); }
std::string PathFromAnsi(const std::string& text) { return text; }

std::string SystemServices::ApplicationFolder() {
    return fs::path(ModuleFileName()).parent_path().string();
}

std::string SystemServices::ExecutableName() {
    return fs::path(ModuleFileName()).stem().string();
}

std::string SystemServices::ModuleFileName() {
    std::error_code ec;
    // An unreadable link gives an empty string, and ApplicationFolder and ExecutableName are then
    // empty too.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string SystemServices::DocumentsFolder() {
    std::string docs = XdgDocuments();
    std::error_code ec;
    // A named folder that does not exist gives an empty answer, not a path to create.
    if (docs.empty() || !fs::is_directory(docs, ec)) return {};
    return docs;
}

std::string SystemServices::CurrentDirectory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

DateTime SystemServices::LocalTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    return FromTm(tm, tv.tv_usec);
}

DateTime SystemServices::SystemTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    gmtime_r(&tv.tv_sec, &tm);
    return FromTm(tm, tv.tv_usec);
}

std::chrono::steady_clock::time_point SystemServices::Now() { return std::chrono::steady_clock::now(); }

std::string SystemServices::ComputerName() {
    char name[256] = {};
    // One byte is kept back so that the zeroed last byte terminates even a truncated name.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return ComputerNameOfHost(name);
}

// Reported as a recent NT system: every supported system has user account control's equivalent
// (elevation is decided by the user), and none binds before connecting.
OSVersionInfo SystemServices::GetVersionEx() { return {true, VER_PLATFORM_WIN32_NT, 6, 1}; }

bool SystemServices::IsUserAnAdmin() { return geteuid() == 0; }

void SystemServices::Sleep(std::uint32_t milliseconds) {
    const auto length = standin::TimedWaitLength(std::chrono::milliseconds(milliseconds));
    const auto us = length.count();
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    // nanosleep writes the time still left into ts, so an interrupted sleep carries on for the
    // rest instead of starting over.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace platform

#include "trace/Trace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/Conversions.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "LumoraVersion.h"

namespace Trace {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFooter = "</trace>";
constexpr std::string_view kFooterLine = "</trace>\r\n";
// The four settings are read whole: a folder or a name cut at 254 characters would be another one.
constexpr std::size_t kProfileBuffer = platform::PROFILE_WHOLE_VALUE;
constexpr std::size_t kPathBuffer = 260;

// Set by InitTrace under g_writing, which every write of the file holds too; the level alone is
// read without the lock, on every call of every thread, hence atomic.
struct State {
    std::int16_t copies = 0;
    std::string fileName;
    platform::DateTime startTime{};
    std::int16_t headerLength = 0;
};

State g_state;
std::atomic<std::int32_t> g_level{0};

// The error a thread was handling when it last traced: each thread handles its own errors (the
// search traces on its thread while the window's thread does on its own).
struct SavedError {
    std::int32_t number = 0;
    std::string source;
    std::string description;
};
thread_local SavedError t_lastError;

// Held while the file is written, so that a program ending at once (StopTracing) never leaves an
// item half-written. Recursive: an item that finds the file spoiled writes the header anew.
std::recursive_mutex g_writing;
bool g_stopped = false;

// Why tracing that the settings asked for has no file; empty when it has one or was not asked.
std::string g_startProblem;

std::string DateText(const platform::DateTime& t) {
    std::string s;
    platform::AppendZeroPadded(s, t.Year, 4);
    s += '/';
    platform::AppendZeroPadded(s, t.Month, 2);
    s += '/';
    platform::AppendZeroPadded(s, t.Day, 2);
    return s;
}

std::string TimeText(const platform::DateTime& t) {
    std::string s;
    platform::AppendZeroPadded(s, t.Hour, 2);
    s += ':';
    platform::AppendZeroPadded(s, t.Minute, 2);
    s += ':';
    platform::AppendZeroPadded(s, t.Second, 2);
    return s;
}

// yyyymmddThhmmss, for time-stamped trace file names.
std::string StampText(const platform::DateTime& t) {
    std::string s;
    platform::AppendZeroPadded(s, t.Year, 4);
    platform::AppendZeroPadded(s, t.Month, 2);
    platform::AppendZeroPadded(s, t.Day, 2);
    s += 'T';
    platform::AppendZeroPadded(s, t.Hour, 2);
    platform::AppendZeroPadded(s, t.Minute, 2);
    platform::AppendZeroPadded(s, t.Second, 2);
    return s;
}

// A byte the file cannot hold as it is: a control character that XML 1.0 forbids (all below 0x20
// but TAB, LF and CR), or one of the five bytes windows-1252 leaves undefined, which a reader of
// the declared encoding refuses. It is written as \xNN (two upper-case hex digits), so the file
// stays well-formed whatever a station, the command line or the settings bring. A backslash stays
// as it is (paths are full of them): "\x01" in a text may also be those four characters.
bool NeedsEscape(unsigned char b) {
    if (b < 0x20) return b != '\t' && b != '\n' && b != '\r';
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

void AppendEscaped(std::string& out, unsigned char b) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 0xF];
}

// Attribute values keep the file well-formed whatever a caller passes as source or path.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (NeedsEscape(static_cast<unsigned char>(c))) AppendEscaped(out, static_cast<unsigned char>(c));
            else out += c;
        }
    }
    out += '"';
}

// A "]]>" inside the text would end the section early: it is split over two sections so that an
// XML reader gets the text back unchanged.
void AppendCData(std::string& out, std::string_view raw) {
    std::string escaped;
    escaped.reserve(raw.size());
    for (const char c : raw) {
        if (NeedsEscape(static_cast<unsigned char>(c))) AppendEscaped(escaped, static_cast<unsigned char>(c));
        else escaped += c;
    }
    std::string_view text = escaped;
    out += "<![CDATA[";
    for (;;) {
        const auto at = text.find("]]>");
        if (at == std::string_view::npos) break;
        out += text.substr(0, at + 2);
        out += "]]><![CDATA[";
        text.remove_prefix(at + 2);
    }
    out += text;
    out += "]]>";
}

bool FileExists(const std::string& path) { return platform::KindOfPath(path) != platform::PathKind::Missing; }

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && platform::CompareText(s.substr(s.size() - suffix.size()), suffix) == 0;
}

bool IsProcessElevated() {
    auto& sys = platform::System();
    if (!sys.IsNT6OrLater()) return true;
    return sys.IsUserAnAdmin();
}

template <typename T>
T RoundAndClamp(double value) {
    if (std::isnan(value)) return 0;
    const double r = platform::RoundHalfEven(value);
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

// How long the search for a free time-stamped name may go on: long enough for the clock to reach
// the next second, so that starts within one second each get a file. When the names of the coming
// seconds are taken too, the program goes on without a trace rather than hold its start back.
constexpr std::chrono::milliseconds kNameSearchFor{1000};
constexpr std::uint32_t kNameSearchEvery = 10;

// Builds the trace file name; empty when no free time-stamped name can be found, and then
// g_startProblem says why.
std::string BuildTraceFileName(const std::string& folder, const std::string& base) {
    auto& sys = platform::System();
    if (g_state.copies != -1) return folder + base + ".logx";
    std::string name = folder + base + "-" + StampText(sys.LocalTime()) + ".logx";
    if (!FileExists(name)) return name;
    // Another start within the same second took the name: wait for the clock to move on. Ended by
    // the clock, not by counting sleeps, which last a whole timer tick on Windows.
    const auto deadline = sys.Now() + kNameSearchFor;
    for (;;) {
        name = folder + base + "-" + StampText(sys.LocalTime()) + "-0.logx";
        if (!FileExists(name)) return name;
        if (sys.Now() >= deadline) break;
        sys.Sleep(kNameSearchEvery);
    }
    g_startProblem = "every time-stamped trace file name up to " + platform::PathForDisplay(name) + " was taken for " +
                     std::to_string(kNameSearchFor.count()) + " ms: no trace file";
    return {};
}

}  // namespace

bool IsTraceEnabled(std::int32_t level) noexcept {
    const std::int32_t enabled = g_level.load(std::memory_order_relaxed);
    return enabled != 0 && level <= enabled;
}

std::int32_t TraceLastErrNumber() noexcept { return t_lastError.number; }
std::string TraceLastErrSource() { return t_lastError.source; }
std::string TraceLastErrDescription() { return t_lastError.description; }

std::int32_t TraceLevel() noexcept { return g_level.load(std::memory_order_relaxed); }
std::int16_t TraceCopies() noexcept { return g_state.copies; }
std::string TraceFileName() { return g_state.fileName; }
platform::DateTime TraceStartTime() { return g_state.startTime; }
std::int16_t TraceHeaderLength() noexcept { return g_state.headerLength; }

std::string TraceFooter() { return std::string(kFooter); }

std::string BuildTraceHeader() {
    auto& sys = platform::System();
    // The header is a text of the ANSI code page, as the A call gives the path.
    std::string module = platform::PathInAnsi(sys.ModuleFileName());
    if (module.size() > kPathBuffer - 1) module.resize(kPathBuffer - 1);
    const std::string version = LUMORA_FILE_VERSION_TEXT;

    std::string header = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<trace";
    AppendAttribute(header, "program", sys.ExecutableName());
    AppendAttribute(header, "version", version);
    AppendAttribute(header, "date", DateText(g_state.startTime));
    AppendAttribute(header, "time", TimeText(g_state.startTime));
    AppendAttribute(header, "ModuleFileName", module);
    AppendAttribute(header, "Elevated", IsProcessElevated() ? "True" : "False");
    header += " >";
    g_state.headerLength = header.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())
                               ? std::numeric_limits<std::int16_t>::max()
                               : static_cast<std::int16_t>(header.size());
    return header;
}

bool WriteTraceHeader() {
    try {
        std::string content = BuildTraceHeader();
        content += kCrLf;
        content += kFooterLine;
        std::lock_guard lock(g_writing);
        if (g_stopped) return false;
        platform::FileHandle file;
        if (!file.Create(g_state.fileName)) return false;
        const bool written = file.WriteAt(0, content);
        if (file.Close() && written) return true;
        // A file without its header and footer is no trace file (a full disk): it goes, rather
        // than staying behind empty or cut.
        platform::RemoveFile(g_state.fileName);
        return false;
    } catch (...) {
        return false;
    }
}

void WriteTrace(std::int32_t level, std::string_view source, std::string_view text) noexcept {
    try {
        ErrorValue pending = PendingError();
        t_lastError.number = pending.Number;
        t_lastError.source = std::move(pending.Source);
        t_lastError.description = std::move(pending.Description);
        if (!IsTraceEnabled(level)) return;

        auto& sys = platform::System();
        const platform::DateTime local = sys.LocalTime();
        const platform::DateTime utc = sys.SystemTime();
        // Reused between calls: level 6 writes many items, and the buffer size settles.
        thread_local std::string item;
        item.clear();
        item += "\t<item";
        std::string time = TimeText(local);
        time += ',';
        platform::AppendZeroPadded(time, utc.Millisecond, 3);
        AppendAttribute(item, "time", time);
        AppendAttribute(item, "date", DateText(local));
        std::string type;
        platform::AppendZeroPadded(type, level, 1);
        AppendAttribute(item, "type", type);
        AppendAttribute(item, "source", source);
        item += " >\r\n\t\t";
        AppendCData(item, text);
        item += "\r\n\t</item>\r\n";
        item += kFooterLine;

        std::lock_guard lock(g_writing);
        if (g_stopped) return;
        platform::FileHandle file;
        // A file that does not end with the footer is started afresh; the bound stops a file
        // that another writer keeps spoiling from holding this call for ever.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!file.OpenReadWrite(g_state.fileName)) return;
            const std::int64_t length = file.Length();
            if (length < 0) return;
            char tail[kFooterLine.size()];
            std::int64_t read = 0;
            const auto minimum = static_cast<std::int64_t>(kFooter.size()) + g_state.headerLength + 4;
            if (length >= minimum) {
                read = file.ReadAt(length - static_cast<std::int64_t>(kFooterLine.size()), tail, sizeof tail);
                if (read < 0) return;
            }
            if (read == static_cast<std::int64_t>(sizeof tail) && std::string_view(tail, sizeof tail) == kFooterLine) {
                const std::int64_t at = length - static_cast<std::int64_t>(kFooterLine.size());
                if (!file.WriteAt(at, item)) {
                    // A write that stopped part-way (a full disk) leaves no footer, and the next
                    // item would start the file afresh, losing every earlier one: the old end is
                    // put back and only this item is dropped.
                    if (file.Truncate(at)) file.WriteAt(at, kFooterLine);
                }
                file.Close();
                return;
            }
            file.Close();
            if (!WriteTraceHeader()) return;
        }
    } catch (...) {
        // Tracing never disturbs the caller.
    }
}

void StopTracing() noexcept {
    g_writing.lock();
    g_stopped = true;
    g_writing.unlock();
}

std::string SettingsPath() {
    auto& sys = platform::System();
    return sys.ApplicationFolder() + "/" + sys.ExecutableName() + ".inix";
}

platform::ProfileFile OpenSettings() { return platform::ProfileFile(SettingsPath()); }

std::string ReadTraceSetting(const platform::ProfileFile& settings, const std::string& key,
                             const std::string& defaultValue) {
    return settings.GetString("TRACE", key, defaultValue, kProfileBuffer);
}

void TraceUnreadFile(std::string_view source, const platform::ProfileFile& file) {
    const auto state = file.State();
    if (state == platform::ProfileFileState::Read || state == platform::ProfileFileState::Missing) return;
    WriteTrace(1, source,
               file.Path() + " " + platform::ProfileFileStateText(state) + ": not read, counted as missing");
}

std::string DefaultLogFolder() {
    auto& sys = platform::System();
    try {
        std::string folder = sys.DocumentsFolder();
        if (folder.size() > kPathBuffer - 1) folder.resize(kPathBuffer - 1);
        if (const auto nul = folder.find('\0'); nul != std::string::npos) folder.resize(nul);
        folder = std::string(platform::Trim(folder));
        if (folder.empty()) folder = sys.ApplicationFolder();
        if (folder.empty() || folder.back() != '/') folder += '/';
        folder += "LogX";
        if (platform::KindOfPath(folder) != platform::PathKind::Folder) {
            if (!platform::MakeFolder(folder)) return sys.CurrentDirectory();
        }
        return std::string(platform::Trim(folder));
    } catch (...) {
        return sys.CurrentDirectory();
    }
}

void RotateTraceFiles(const std::string& path) {
    const std::int16_t n = g_state.copies;
    if (n <= 0) return;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    auto copyName = [&](int i) { return folder + base + " - Copy (" + std::to_string(i) + ")" + ext; };

    for (int i = n - 1; i >= 0; --i) {
        const std::string source = i == 0 ? folder + base + ext : copyName(i);
        const std::string target = copyName(i + 1);
        // Each step works on the open file, never on what a name pointed to when it was looked
        // at: a link in the folder is neither read nor written through, however the names change.
        platform::FileHandle from;
        if (!from.OpenExisting(source)) continue;
        if (from.MoveTo(target)) continue;
        // Not moved (on Windows, another program holds it open without letting it be renamed):
        // copied through the handles; the source goes only once its copy is whole, so a failed
        // step loses no trace. The trace file itself is emptied in place by its new header.
        platform::FileHandle to;
        if (!to.Create(target)) continue;
        char buffer[64 * 1024];
        std::int64_t at = 0;
        bool copied = false;
        for (;;) {
            const std::int64_t got = from.ReadAt(at, buffer, sizeof buffer);
            if (got < 0) break;
            if (got == 0) {
                copied = true;
                break;
            }
            if (!to.WriteAt(at, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
            at += got;
        }
        if (!to.Close() || !copied || i == 0) continue;
        from.Close();
        platform::RemoveFile(source);
    }
}

bool InitTrace(std::int32_t level, const std::string& folder, const std::string& fileName, std::int16_t copies) {
    try {
        // Another thread may trace meanwhile: it finds either no tracing or all of it set up.
        std::lock_guard lock(g_writing);
        if (TraceLevel() != 0) {
            WriteTrace(6, "Trace.InitTrace()", "Trace already enabled at level " + std::to_string(TraceLevel()));
            return true;
        }
        g_startProblem.clear();
        const platform::ProfileFile settings = OpenSettings();
        const std::int32_t chosen = SettingAsInt32(ReadTraceSetting(settings, "LEVEL", std::to_string(level)));
        g_level.store(chosen, std::memory_order_relaxed);
        if (chosen == 0) {
            g_state.fileName.clear();
            g_state.startTime = platform::DateTime{};
            return false;
        }
        g_state.copies = SettingAsInt16(ReadTraceSetting(settings, "COPIES", std::to_string(copies)));

        std::string traceFolder =
            platform::PathFromAnsi(ReadTraceSetting(settings, "FOLDER", std::string(platform::Trim(folder))));
        if (traceFolder.empty()) traceFolder = DefaultLogFolder();
        if (traceFolder.empty() || traceFolder.back() != '/') traceFolder += '/';

        std::string base = platform::PathFromAnsi(ReadTraceSetting(settings, "FILE", std::string(platform::Trim(fileName))));
        if (base.empty()) base = platform::System().ExecutableName();
        if (EndsWithNoCase(base, ".logx")) base.resize(base.size() - 5);

        g_state.fileName = BuildTraceFileName(traceFolder, base);
        g_state.startTime = platform::System().LocalTime();
        if (g_state.fileName.empty()) return false;
        if (g_state.copies > 0) RotateTraceFiles(g_state.fileName);
        if (!WriteTraceHeader()) return false;
        // Only a level given by the caller can have switched tracing on here.
        TraceUnreadFile("Trace.InitTrace()", settings);
        return true;
    } catch (...) {
        return false;
    }
}

std::int32_t SettingAsInt32(std::string_view text) { return RoundAndClamp<std::int32_t>(platform::Val(text)); }
std::int16_t SettingAsInt16(std::string_view text) { return RoundAndClamp<std::int16_t>(platform::Val(text)); }

std::string TraceStartProblem() { return g_startProblem; }

void ResetForTests() {
    std::lock_guard lock(g_writing);
    g_state = State{};
    g_level.store(0, std::memory_order_relaxed);
    t_lastError = SavedError{};
    g_startProblem.clear();
    g_stopped = false;
}

}  // namespace Trace

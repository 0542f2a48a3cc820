#include "shell/modFileHelpers.h"

#include <algorithm>
#include <chrono>

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

namespace modFileHelpers {

namespace {

bool g_fsoReady = false;

// Three attempts 500 ms apart: the last one a second after the first. Ended by the clock, not by
// counting sleeps: a sleep lasts at least a timer tick on Windows (15.6 ms by default), so sleeps
// counted in slices would make the wait longer than it says.
constexpr std::chrono::milliseconds kDeleteRetryFor{1000};
constexpr std::chrono::milliseconds kDeleteRetryEvery{500};

enum class Outcome { NotOpened, Written, NotWritten };

// Writes the whole text into the file that bears the name, emptied in place.
Outcome WriteInPlace(const std::string& path, std::string_view text) {
    platform::FileHandle file;
    if (!file.Create(path)) return Outcome::NotOpened;
    const bool written = file.WriteAt(0, text);
    if (file.Close() && written) return Outcome::Written;
    // A write that stopped part-way (a full disk) leaves the start of a name, which a reader
    // would take for another station: an empty file, "nothing chosen", is the safe content.
    platform::FileHandle emptied;
    if (emptied.Create(path)) emptied.Close();
    return Outcome::NotWritten;
}

}  // namespace

bool FsoReady() {
    // The file-system service is there when the process can see its own working folder.
    if (!g_fsoReady) g_fsoReady = !platform::System().CurrentDirectory().empty();
    return g_fsoReady;
}

bool FsoFileExists(const std::string& path) {
    try {
        FsoReady();
        if (path.empty()) return false;
        return platform::KindOfPath(path) == platform::PathKind::File;
    } catch (...) {
        return false;
    }
}

bool FsoClearAttributes(const std::string& path) {
    try {
        FsoReady();
        // Checked and cleared on the file itself: a link in its place is refused, never followed.
        if (FsoFileExists(path)) return platform::ClearAttributes(path);
        return true;
    } catch (...) {
        return false;
    }
}

bool FsoDeleteFile(const std::string& path) {
    FsoReady();
    auto& sys = platform::System();
    const auto deadline = sys.Now() + kDeleteRetryFor;
    for (;;) {
        try {
            if (path.empty() || !FsoFileExists(path)) return false;
            FsoClearAttributes(path);
            if (platform::RemoveFile(path)) return true;
        } catch (...) {
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - sys.Now());
        if (left.count() <= 0) return false;
        sys.Sleep(static_cast<std::uint32_t>(std::min(left, kDeleteRetryEvery).count()));
    }
}

// The file is emptied and written in place, and deleted only when that fails (a file of another
// user in a folder open to all): a deleted file that another program holds open stays "delete
// pending" on Windows (before 10 1809, and on shares), and the name cannot be made again until that
// program lets go, so a delete must never stand between the program and the name.
bool WriteFileText(const std::string& path, std::string_view text) {
    try {
        if (path.empty()) return false;
        FsoClearAttributes(path);
        Outcome outcome = WriteInPlace(path, text);
        if (outcome == Outcome::NotOpened && FsoDeleteFile(path)) outcome = WriteInPlace(path, text);
        return outcome == Outcome::Written;
    } catch (...) {
        return false;
    }
}

}  // namespace modFileHelpers

#include "shell/modFileHelpers.h"

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

namespace modFileHelpers {

namespace {

bool g_fsoReady = false;

constexpr int kDeleteAttempts = 3;
constexpr std::uint32_t kDeleteRetryMs = 500;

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
        if (FsoFileExists(path) && platform::HasAttributes(path)) return platform::ClearAttributes(path);
        return true;
    } catch (...) {
        return false;
    }
}

bool FsoDeleteFile(const std::string& path) {
    FsoReady();
    for (int attempts = 0;;) {
        try {
            if (path.empty() || !FsoFileExists(path)) return false;
            FsoClearAttributes(path);
            if (platform::RemoveFile(path)) return true;
        } catch (...) {
        }
        if (++attempts >= kDeleteAttempts) return false;
        platform::System().Sleep(kDeleteRetryMs);
    }
}

bool WriteFileText(const std::string& path, std::string_view text) {
    try {
        FsoDeleteFile(path);
        // Created anew, which also empties an old file that could not be deleted: none of it may
        // remain behind the text.
        platform::FileHandle file;
        if (path.empty() || !file.Create(path)) return false;
        const bool written = file.WriteAt(0, text);
        if (file.Close() && written) return true;
        // A write that stopped part-way (a full disk) leaves the start of a name, which a reader
        // would take for another station: an empty file, "nothing chosen", is the safe content.
        platform::FileHandle emptied;
        return emptied.Create(path) && emptied.Close() && text.empty();
    } catch (...) {
        return false;
    }
}

}  // namespace modFileHelpers

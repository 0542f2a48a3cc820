#include "shell/modFileHelpers.h"

#include <filesystem>
#include <fstream>

#include "platform/System.h"

namespace fs = std::filesystem;

namespace modFileHelpers {

namespace {

bool g_fsoReady = false;

constexpr int kDeleteAttempts = 3;
constexpr std::uint32_t kDeleteRetryMs = 500;

}  // namespace

bool FsoReady() {
    if (!g_fsoReady) {
        // The file-system service is there when the process can see its own working folder.
        std::error_code ec;
        (void)fs::current_path(ec);
        g_fsoReady = !ec;
    }
    return g_fsoReady;
}

bool FsoFileExists(const std::string& path) {
    try {
        FsoReady();
        if (path.empty()) return false;
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        return !ec && fs::exists(st) && !fs::is_directory(st);
    } catch (...) {
        return false;
    }
}

bool FsoClearAttributes(const std::string& path) {
    try {
        FsoReady();
        if (FsoFileExists(path)) {
            std::error_code ec;
            const fs::perms p = fs::status(path, ec).permissions();
            if (ec) return false;
            // The owner's write bit is this system's "read-only" flag.
            if ((p & fs::perms::owner_write) == fs::perms::none) {
                fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
                if (ec) return false;
            }
        }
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
            std::error_code ec;
            if (fs::remove(path, ec) && !ec) return true;
        } catch (...) {
        }
        if (++attempts >= kDeleteAttempts) return false;
        platform::System().Sleep(kDeleteRetryMs);
    }
}

void WriteFileText(const std::string& path, std::string_view text) {
    try {
        FsoDeleteFile(path);
        // Truncating matters when the old file could not be deleted: none of it may remain.
        std::ofstream out(path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!out) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // A write that stopped part-way (a full disk) leaves the start of a name, which a reader
        // would take for another station: an empty file, "nothing chosen", is the safe content.
        if (out.fail()) std::ofstream(path, std::ios::binary | std::ios::out | std::ios::trunc);
    } catch (...) {
        // Nothing is reported to the caller.
    }
}

}  // namespace modFileHelpers

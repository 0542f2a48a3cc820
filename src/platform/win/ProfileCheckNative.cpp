#include <windows.h>

#include <string>

#include "platform/win/Native.h"

namespace platform::win {

std::uint32_t OpenForCheck(const std::string& path, int& kind, std::uint64_t& size, std::string& start) {
    // Read access with every sharing, as a reader asks for it; FILE_FLAG_BACKUP_SEMANTICS is what
    // CreateFile documents for opening a folder.
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    kind = 3;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            kind = 2;
        } else {
            kind = 1;
            size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            char bytes[3] = {};
            DWORD read = 0;
            if (::ReadFile(h, bytes, sizeof bytes, &read, nullptr)) start.assign(bytes, read);
        }
    }
    ::CloseHandle(h);
    return 0;
}

bool FolderTakesNewFile(const std::string& path) {
    // Only a try tells: the folder's access list, a read-only volume or a share's rights may each
    // refuse, and none of them shows in the folder's attributes.
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        const std::string name = path + "/.lumora-check-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt) + ".tmp";
        const HANDLE h = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace platform::win

#include <windows.h>

#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    const DWORD size = bufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(bufferSize);
    std::vector<char> buffer(size, '\0');
    // The system's own separator, so that the path is never taken for a name in its own folder.
    std::string file = path;
    for (char& c : file) {
        if (c == '/') c = '\\';
    }
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(), size,
                                               file.c_str());
    return std::string(buffer.data(), n < size ? n : size - 1);
}

int ProfileFileKind(const std::string& path, std::uint64_t& size) {
    std::string file = path;
    for (char& c : file) {
        if (c == '/') c = '\\';
    }
    // No access asked, only the attributes: opening so never reads the file nor waits on a pipe.
    // FILE_FLAG_BACKUP_SEMANTICS is what CreateFile documents for opening a folder.
    const HANDLE h = ::CreateFileA(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int kind = 2;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        kind = 1;
    }
    ::CloseHandle(h);
    return kind;
}

std::int32_t ShowMessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), static_cast<UINT>(type));
}

}  // namespace platform::win

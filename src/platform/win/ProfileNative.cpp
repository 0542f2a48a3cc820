#include <windows.h>

#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

std::string ProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          const std::string& path, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    const DWORD size = bufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(bufferSize);
    std::vector<wchar_t> buffer(size, L'\0');
    // The wide call, so that a file in a folder named outside the ANSI code page is read; the
    // value comes back as the A call gives it, in the ANSI code page (the system reads a file
    // without a byte order mark in that code page, so its bytes come back unchanged).
    const std::wstring section16 = AnsiToWide(section), key16 = AnsiToWide(key), default16 = AnsiToWide(defaultValue);
    const DWORD n = ::GetPrivateProfileStringW(section16.c_str(), key16.c_str(), default16.c_str(), buffer.data(), size,
                                               WidePath(path).c_str());
    const std::string value = WideToAnsi(std::wstring(buffer.data(), n < size ? n : size - 1));
    // The A call's limit is in bytes, the wide one's in characters: the same for the single-byte
    // code pages, cut here for the others.
    return value.size() < size ? value : value.substr(0, size - 1);
}

int ProfileFileKind(const std::string& path, std::uint64_t& size) {
    // No access asked, only the attributes: opening so never reads the file nor waits on a pipe.
    // FILE_FLAG_BACKUP_SEMANTICS is what CreateFile documents for opening a folder. The wide call,
    // as for the reading itself, so that the file checked is the file read.
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

int ReadProfileFile(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    // Read access with full sharing, as a reader that never stands in a writer's way: a file held
    // by a text editor is still read. FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is
    // told apart from a missing file.
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int kind = 2;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        kind = size > limit ? 3 : 1;
    }
    if (kind == 1) {
        // One byte past the limit is asked for, so that a file that grew since is seen as too large.
        bytes.assign(limit + 1, '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            if (!::ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
                kind = 0;
                break;
            }
            if (n == 0) break;
            done += n;
        }
        if (kind == 1 && done > limit) kind = 3;
        if (kind == 1) {
            bytes.resize(done);
        } else {
            for (char& c : bytes) c = 0;
            bytes.clear();
        }
    }
    ::CloseHandle(h);
    return kind;
}

}  // namespace platform::win

namespace platform::backend {

std::int32_t ShowMessageBox(const std::string& text, const std::string& caption, std::int32_t type) {
    return ::MessageBoxW(nullptr, win::FixedTextToWide(text).c_str(), win::FixedTextToWide(caption).c_str(),
                         static_cast<UINT>(type));
}

}  // namespace platform::backend

#include <windows.h>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Opens (or creates) the file itself, never what a reparse point at the path points to.
// CreateFile documents FILE_FLAG_OPEN_REPARSE_POINT as "normal reparse point processing will not
// occur; CreateFile will attempt to open the reparse point": the handle is then the link's own, and
// its attributes show FILE_ATTRIBUTE_REPARSE_POINT, so it is closed unused. OPEN_ALWAYS never
// empties what it opens; emptying comes only after that check.
std::intptr_t Open(const std::string& path, DWORD access, bool empty) {
    // Others may read the file meanwhile (a trace viewer), and rename or delete it (rotation).
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!plain || (empty && !::SetEndOfFile(h))) {
        ::CloseHandle(h);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(h);
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return o;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
    std::wstring wide = Utf8ToWide(path);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return wide;
}

PathState PathAttributes(const std::string& path) {
    if (path.empty()) return PathState::Missing;
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathState::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathState::Folder;
    // The flags that make a replacement fail: CreateFile with CREATE_ALWAYS refuses a hidden or
    // system file unless asked with the same flags, DeleteFile a read-only one.
    constexpr DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attributes & blocking) ? PathState::FileWithAttributes : PathState::File;
}

bool ClearPathAttributes(const std::string& path) {
    return ::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool RemoveFileAt(const std::string& path) { return ::DeleteFileW(WidePath(path).c_str()) != FALSE; }

bool MakeFolderAt(const std::string& path) { return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) != FALSE; }

bool CopyFileAt(const std::string& source, const std::string& target) {
    return ::CopyFileW(WidePath(source).c_str(), WidePath(target).c_str(), FALSE) != FALSE;
}

std::intptr_t OpenFileReadWrite(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, false);
}

// The position of a new handle is 0, so SetEndOfFile empties the file.
std::intptr_t CreateFileAnew(const std::string& path) { return Open(path, GENERIC_WRITE, true); }

// GetFileAttributes documents that for a symbolic link it returns the link's own attributes, which
// hold FILE_ATTRIBUTE_REPARSE_POINT: the link is seen, not followed.
bool IsPlainFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::int64_t FileLength(std::intptr_t handle) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(Handle(handle), &size)) return -1;
    return size.QuadPart;
}

std::int64_t ReadFileAt(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED o = At(offset + static_cast<std::int64_t>(done));
        const DWORD want = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD n = 0;
        if (!::ReadFile(Handle(handle), buffer + done, want, &n, &o)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return static_cast<std::int64_t>(done);
}

bool WriteFileAt(std::intptr_t handle, std::int64_t offset, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED o = At(offset + static_cast<std::int64_t>(done));
        const DWORD want = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD n = 0;
        if (!::WriteFile(Handle(handle), bytes + done, want, &n, &o) || n == 0) return false;
        done += n;
    }
    return true;
}

bool TruncateFile(std::intptr_t handle, std::int64_t length) {
    LARGE_INTEGER to;
    to.QuadPart = length;
    return ::SetFilePointerEx(Handle(handle), to, nullptr, FILE_BEGIN) && ::SetEndOfFile(Handle(handle));
}

bool CloseFile(std::intptr_t handle) { return ::CloseHandle(Handle(handle)) != 0; }

}  // namespace platform::win

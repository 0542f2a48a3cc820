#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win/Native.h"

namespace platform::win {

namespace {

HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file's own attributes and identity through a handle opened with FILE_FLAG_OPEN_REPARSE_POINT:
// the handle is the entry's own, a link's too, and the check is made on what is used.
struct OpenedFile {
    bool ok = false;
    bool plain = false;    // a file of the disk, not a folder, and not a link
    bool tagged = false;   // a reparse point that is no link (a cloud-file placeholder)
    BY_HANDLE_FILE_INFORMATION info{};
};

OpenedFile Inspect(HANDLE h) {
    OpenedFile f;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &f.info)) return f;
    f.ok = true;
    if (f.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return f;
    if (f.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // IsReparseTagNameSurrogate (winnt.h, "Reparse Point Tags"): a tag with bit 29 stands for
        // another named entity (symbolic links, mount points); the others (cloud files,
        // deduplication) keep an ordinary file behind the tag.
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
            IsReparseTagNameSurrogate(tag.ReparseTag))
            return f;
        f.tagged = true;
    }
    f.plain = true;
    return f;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Opens (or creates) the file that bears the name, never what a reparse point there points to.
// CreateFile documents FILE_FLAG_OPEN_REPARSE_POINT as "normal reparse point processing will not
// occur; CreateFile will attempt to open the reparse point": the handle is the entry's own, and a
// link's is closed unused. A file behind another tag is opened again the usual way, so that its
// filter (a cloud-file provider's) sees the reads and writes; that second open must reach the
// same file, or the name changed in between. OPEN_ALWAYS never empties what it opens; emptying
// comes only after the check.
std::intptr_t Open(const std::string& path, DWORD access, DWORD disposition, bool empty) {
    // Others may read the file meanwhile (a trace viewer), and rename or delete it (rotation).
    const std::wstring wide = WidePath(path);
    HANDLE h = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const OpenedFile first = Inspect(h);
    if (first.plain && first.tagged) {
        const HANDLE again = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ::CloseHandle(h);
        if (again == INVALID_HANDLE_VALUE) return -1;
        h = again;
        const OpenedFile second = Inspect(h);
        if (!second.ok || !SameFile(first.info, second.info) || (second.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ::CloseHandle(h);
            return -1;
        }
    } else if (!first.plain) {
        ::CloseHandle(h);
        return -1;
    }
    if (empty && !::SetEndOfFile(h)) {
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

// Read and cleared through one handle of the entry itself: a link there is refused and what it
// points to left as it is. FILE_WRITE_ATTRIBUTES is granted on a read-only file. The pin state of a
// cloud file is no flag that stops a replacement and stays.
bool ClearPathAttributes(const std::string& path) {
    const HANDLE h = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const OpenedFile f = Inspect(h);
    bool cleared = false;
    if (f.plain) {
        constexpr DWORD kPinned = 0x00080000, kUnpinned = 0x00100000;  // FILE_ATTRIBUTE_PINNED, _UNPINNED
        constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if ((f.info.dwFileAttributes & kSettable) == 0) {
            cleared = true;
        } else {
            FILE_BASIC_INFO basic{};  // times 0: left as they are
            basic.FileAttributes = f.info.dwFileAttributes & (kPinned | kUnpinned);
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            cleared = ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != FALSE;
        }
    }
    ::CloseHandle(h);
    return cleared;
}

bool RemoveFileAt(const std::string& path) { return ::DeleteFileW(WidePath(path).c_str()) != FALSE; }

bool MakeFolderAt(const std::string& path) { return ::CreateDirectoryW(WidePath(path).c_str(), nullptr) != FALSE; }

std::intptr_t OpenFileReadWrite(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, false);
}

// The position of a new handle is 0, so SetEndOfFile empties the file.
std::intptr_t CreateFileAnew(const std::string& path) { return Open(path, GENERIC_WRITE, OPEN_ALWAYS, true); }

// DELETE access lets the handle rename the file; a program that holds it open without sharing
// its deletion refuses that access, and the file can still be read and copied.
std::intptr_t OpenFileExisting(const std::string& path) {
    const std::intptr_t h = Open(path, GENERIC_READ | DELETE, OPEN_EXISTING, false);
    return h != -1 ? h : Open(path, GENERIC_READ, OPEN_EXISTING, false);
}

// SetFileInformationByHandle with FileRenameInfo renames the file the handle holds, whatever its
// name is by now; ReplaceIfExists replaces the target entry itself, a link included.
bool MoveFileTo(std::intptr_t handle, const std::string& path) {
    const std::wstring target = WidePath(path);
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(Handle(handle), FileRenameInfo, info, static_cast<DWORD>(bytes)) != FALSE;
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

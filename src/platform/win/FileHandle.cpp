// The Win32 file calls, unbuffered, each read and write at its own offset.
#include "platform/FileHandle.h"

#include "platform/TestHooks.h"
#include "platform/win/Native.h"

namespace platform {

// Wine keeps no reparse tags that a test could set on a file.
bool SetReparseTag(const std::string&, std::uint32_t) { return false; }

bool FileHandle::OpenReadWrite(const std::string& path) {
    Close();
    handle_ = win::OpenFileReadWrite(path);
    return handle_ != -1;
}

bool FileHandle::Create(const std::string& path) {
    Close();
    handle_ = win::CreateFileAnew(path);
    return handle_ != -1;
}

bool FileHandle::OpenExisting(const std::string& path) {
    Close();
    handle_ = win::OpenFileExisting(path);
    return handle_ != -1;
}

// Renamed through the handle: the file that was checked is the one that moves.
bool FileHandle::MoveTo(const std::string& path) { return handle_ != -1 && win::MoveFileTo(handle_, path); }

std::int64_t FileHandle::Length() { return handle_ == -1 ? -1 : win::FileLength(handle_); }

std::int64_t FileHandle::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
    if (handle_ == -1 || offset < 0) return -1;
    return win::ReadFileAt(handle_, offset, buffer, size);
}

bool FileHandle::WriteAt(std::int64_t offset, std::string_view bytes) {
    if (handle_ == -1 || offset < 0) return false;
    return win::WriteFileAt(handle_, offset, bytes.data(), bytes.size());
}

bool FileHandle::Truncate(std::int64_t length) {
    if (handle_ == -1 || length < 0) return false;
    return win::TruncateFile(handle_, length);
}

bool FileHandle::Close() {
    if (handle_ == -1) return true;
    const bool closed = win::CloseFile(handle_);
    handle_ = -1;
    return closed;
}

}  // namespace platform

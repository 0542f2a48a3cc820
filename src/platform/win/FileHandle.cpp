// The Win32 file calls, unbuffered, each read and write at its own offset.
#include "platform/FileHandle.h"

#include "platform/win/Native.h"

namespace platform {

bool IsPlainFile(const std::string& path) { return win::IsPlainFile(path); }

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

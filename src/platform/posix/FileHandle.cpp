#include "platform/FileHandle.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/StandinRules.h"

namespace platform {

namespace {

// Under Windows' rules the file calls set the thread's last error, the slot WSAGetLastError reads
// too: CreateFile with OPEN_ALWAYS or CREATE_ALWAYS sets ERROR_ALREADY_EXISTS (183) when the file
// was there and 0 when it was made (CreateFileA reference, dwCreationDisposition), and a failure
// its own number. Linux's errno is a slot of its own, and so is it under Wine for a program's
// Winsock errors read after a file call; this side keeps them apart by default.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorAlreadyExists = 183;

int WindowsFileError(int err) {
    switch (err) {
    case ENOENT: return kErrorPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: return kErrorAccessDenied;
    default: return kErrorFileNotFound;
    }
}

// Opens with O_CREAT as the "always" dispositions do; under Windows' rules notes whether the file
// was there already.
int OpenAlways(const std::string& path, int flags) {
    int fd;
    bool existed = false;
    if (standin::WindowsRules()) {
        do {
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            do {
                fd = ::open(path.c_str(), flags, 0666);
            } while (fd < 0 && errno == EINTR);
        }
        standin::LastErrorSlot() = fd < 0 ? WindowsFileError(errno) : existed ? kErrorAlreadyExists : 0;
        return fd;
    }
    do {
        fd = ::open(path.c_str(), flags | O_CREAT, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileHandle::OpenReadWrite(const std::string& path) {
    Close();
    handle_ = OpenAlways(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    return handle_ >= 0;
}

bool FileHandle::Create(const std::string& path) {
    Close();
    handle_ = OpenAlways(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    return handle_ >= 0;
}

std::int64_t FileHandle::Length() {
    if (handle_ < 0) return -1;
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileHandle::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
    if (handle_ < 0 || offset < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool FileHandle::WriteAt(std::int64_t offset, std::string_view bytes) {
    if (handle_ < 0 || offset < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileHandle::Truncate(std::int64_t length) {
    if (handle_ < 0 || length < 0) return false;
    int rc;
    do {
        rc = ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool FileHandle::Close() {
    if (handle_ < 0) return true;
    const int rc = ::close(static_cast<int>(handle_));
    handle_ = -1;
    return rc == 0;
}

}  // namespace platform

#include "platform/FileHandle.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/FileRules.h"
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

int OpenOnce(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the file that bears the name, never what a link there points to (O_NOFOLLOW), and without
// waiting for the other end of a FIFO (O_NONBLOCK); the check is made on the open descriptor, so
// the name cannot change between the check and the use. With O_CREAT, as the "always"
// dispositions do; under Windows' rules notes whether the file was there already.
int OpenPlain(const std::string& path, int flags) {
    flags |= O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd;
    bool existed = false;
    if (standin::DeletePending(path)) {
        errno = EACCES;
        fd = -1;
    } else if (standin::WindowsRules() && (flags & O_CREAT) != 0) {
        fd = OpenOnce(path, flags | O_EXCL);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            fd = OpenOnce(path, flags & ~O_CREAT);
        }
    } else {
        fd = OpenOnce(path, flags);
    }
    if (fd >= 0 && standin::RefusedAsLink(fd)) {
        ::close(fd);
        errno = ELOOP;
        fd = -1;
    }
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        standin::HandleOpened(fd);
    }
    if (standin::WindowsRules())
        standin::LastErrorSlot() = fd < 0 ? WindowsFileError(errno) : existed ? kErrorAlreadyExists : 0;
    return fd;
}

}  // namespace

bool FileHandle::OpenReadWrite(const std::string& path) {
    Close();
    handle_ = OpenPlain(path, O_RDWR | O_CREAT);
    if (handle_ >= 0) path_ = path;
    return handle_ >= 0;
}

// Emptied only once the check has passed: O_TRUNC would empty whatever the name held first.
bool FileHandle::Create(const std::string& path) {
    Close();
    handle_ = OpenPlain(path, O_WRONLY | O_CREAT);
    if (handle_ < 0) return false;
    path_ = path;
    if (Truncate(0)) return true;
    Close();
    return false;
}

bool FileHandle::OpenExisting(const std::string& path) {
    Close();
    handle_ = OpenPlain(path, O_RDONLY);
    if (handle_ >= 0) path_ = path;
    return handle_ >= 0;
}

// Linux renames names, not descriptors: the name must still be the open file's, so a link put in
// its place meanwhile is not moved instead (rename never follows a link, at either end).
bool FileHandle::MoveTo(const std::string& path) {
    if (handle_ < 0) return false;
    struct stat open {}, named {};
    if (::fstat(static_cast<int>(handle_), &open) != 0 || ::lstat(path_.c_str(), &named) != 0 ||
        open.st_dev != named.st_dev || open.st_ino != named.st_ino)
        return false;
    if (::rename(path_.c_str(), path.c_str()) != 0) return false;
    path_ = path;
    return true;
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
    standin::HandleClosing(static_cast<int>(handle_));
    const int rc = ::close(static_cast<int>(handle_));
    handle_ = -1;
    path_.clear();
    return rc == 0;
}

}  // namespace platform

// The file system calls over POSIX: "attributes" are the owner's write permission bit.
#include "platform/FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/FileRules.h"

namespace fs = std::filesystem;

namespace platform {

PathKind KindOfPath(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return PathKind::Missing;
    return fs::is_directory(st) ? PathKind::Folder : PathKind::File;
}

bool HasAttributes(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The mode is read and changed on one descriptor of the name itself (O_PATH with O_NOFOLLOW), so a
// link put in its place is left as it is, and what it points to too. A descriptor of that kind
// takes no fchmod; its entry in /proc/self/fd names exactly the open file.
bool ClearAttributes(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    bool cleared = false;
    if (!standin::RefusedAsLink(fd) && ::fstat(fd, &st) == 0) {
        cleared = (st.st_mode & S_IWUSR) != 0 ||
                  ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
    }
    ::close(fd);
    return cleared;
}

// unlink removes the name itself, a link included, never what it points to.
bool RemoveFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return standin::DeleteName(path);
}

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(path, ec) && !ec;
}

}  // namespace platform

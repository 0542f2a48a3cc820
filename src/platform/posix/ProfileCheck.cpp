/*
 * Examines a profile file without reading it: it opens the file as the reader does and sorts a
 * failed open into absent or present-but-unopenable, with a reason. From fstat it records whether
 * the path is a folder or a plain file, and the size of a plain file. For a plain file it also
 * records which byte-order mark the first bytes carry. FolderTakesNewFiles answers whether a
 * directory could take a new file under the effective ids.
 */
#include "platform/ProfileCheck.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ProfileFileFacts ExamineProfileFile(const std::string& path) {
    ProfileFileFacts facts;
    int fd;
    // As the reader opens it: without waiting on a FIFO that has no writer.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // A path running through a non-folder counts as absent, like a missing file; every other
        // failure means something is there.
        if (error == ENOENT || error == ENOTDIR) return facts;
        facts.present = true;
        facts.unopenable = error == EACCES || error == EPERM ? std::string("no read permission")
                                                             : "error " + std::to_string(error) + ": " + std::strerror(error);
        return facts;
    }
    facts.present = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        facts.folder = S_ISDIR(st.st_mode);
        facts.regular = S_ISREG(st.st_mode);
        if (facts.regular) facts.size = static_cast<std::uint64_t>(st.st_size);
    }
    if (facts.regular) {
        unsigned char start[3] = {};
        ssize_t n;
        do {
            n = ::read(fd, start, sizeof start);
        } while (n < 0 && errno == EINTR);
        // The UTF-8 mark needs all three bytes, while FF FE alone is enough for UTF-16LE, so even
        // a two-byte file can carry that mark.
        if (n == 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) facts.mark = TextMark::Utf8;
        else if (n >= 2 && start[0] == 0xFF && start[1] == 0xFE) facts.mark = TextMark::Utf16Le;
    }
    ::close(fd);
    return facts;
}

bool FolderTakesNewFiles(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // The effective ids, those a file would be made with; a read-only mount answers EROFS.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace platform

#include "platform/SingleInstance.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* LOCK_FILE_NAME = "Lumora.lock";

// The lock file is opened for reading only: flock needs no write access, so the users of a shared
// folder can lock a file one of them made. Never through a link (its target could be any file of
// the user's), never blocking on a pipe put in its place; anything but a plain file is no guard.
int OpenLockFile(const std::string& path) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // Readable by the folder's other users whatever this user's umask: a lock they cannot
        // open is no lock for them.
        ::fchmod(fd, 0644);
    } else if (errno == EEXIST) {
        do {
            fd = ::open(path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& applicationFolder) {
    const int fd = OpenLockFile(applicationFolder + "/" + LOCK_FILE_NAME);
    if (fd < 0) return;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_handle = fd;
        m_state = State::First;
        return;
    }
    m_state = errno == EWOULDBLOCK ? State::AlreadyRunning : State::Unguarded;
    ::close(fd);
}

// The lock goes with the descriptor; the file stays, since removing it would let a copy that just
// opened the old file and one that makes a new file both believe they are the first.
SingleInstance::~SingleInstance() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

// Nothing on this side tells one program's windows from another's.
bool ActivateRunningCopy(const std::string&) { return false; }

}  // namespace platform

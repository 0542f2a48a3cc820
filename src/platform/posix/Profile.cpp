// Our own small reader rather than inih: inih strips inline ";" comments and joins indented
// continuation lines, and both would change values that the original reader returns as written.
#include "platform/Profile.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProfileText.h"
#include "platform/posix/StandinRules.h"

namespace platform {

// Opened without waiting (a FIFO with no writer would hold the open for ever) and checked on the
// open descriptor. At most one byte past the limit is read: a file that grows without end (or a
// device) costs no more than that.
ProfileFileState ReadProfileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ProfileFileState::Missing;
    ProfileFileState state = ProfileFileState::Missing;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        state = ProfileFileState::Missing;
    } else if (!S_ISREG(st.st_mode)) {
        state = ProfileFileState::NotRegular;
    } else if (static_cast<std::uint64_t>(st.st_size) > PROFILE_FILE_LIMIT) {
        state = ProfileFileState::TooLarge;
    } else {
        bytes.assign(PROFILE_FILE_LIMIT + 1, '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (failed) state = ProfileFileState::Missing;
        else if (done > PROFILE_FILE_LIMIT) state = ProfileFileState::TooLarge;  // it grew while being read
        else state = ProfileFileState::Read;
        if (state == ProfileFileState::Read) {
            bytes.resize(done);
        } else {
            WipeText(bytes);
            bytes.clear();
        }
    }
    ::close(fd);
    return state;
}

// The system's reader as each side has it. Wine's skips a UTF-8 mark; Windows' reads a file
// without the UTF-16LE mark as ANSI, so the mark's three bytes stand in front of line 1 and a
// section header there is not one.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize) {
    std::string bytes;
    std::optional<std::string> value;
    if (ReadProfileBytes(path, bytes) == ProfileFileState::Read) {
        std::string text = ProfileTextOf(bytes, standin::WindowsRules());
        if (const auto found = FindProfileValue(text, section, key)) value = std::string(*found);
        WipeText(text);
        WipeText(bytes);
    }
    return CutToBuffer(value ? *value : defaultValue, bufferSize);
}

}  // namespace platform

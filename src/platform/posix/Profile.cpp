// Our own small reader rather than inih: inih strips inline ";" comments and joins indented
// continuation lines, and both would change values that the original reader returns as written.
#include "platform/Profile.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Conversions.h"

namespace platform {

namespace {

// Ctrl-Z too, the end-of-file mark of old editors.
constexpr std::string_view kBlanks = " \t\r\n\v\f\x1a";

// INI names and values lose every kind of blank at their ends, not only spaces.
std::string_view TrimBlanks(std::string_view s) { return Trim(s, kBlanks); }

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

std::string Cut(std::string_view value, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    return std::string(value.substr(0, bufferSize - 1));
}

}  // namespace

// Opened without waiting (a FIFO with no writer would hold the open for ever) and checked on the
// open descriptor, so that what is read is what was checked. At most one byte past the limit is
// read: a file that grows without end (or a device) costs no more than that.
ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    int fd;
    do {
        fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        state_ = ProfileFileState::NotRegular;
    } else if (static_cast<std::uint64_t>(st.st_size) > PROFILE_FILE_LIMIT) {
        state_ = ProfileFileState::TooLarge;
    } else {
        std::string content(PROFILE_FILE_LIMIT + 1, '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (failed) {
            state_ = ProfileFileState::Missing;
        } else if (done > PROFILE_FILE_LIMIT) {
            state_ = ProfileFileState::TooLarge;  // it grew while being read
        } else {
            content.resize(done);
            content_ = content.starts_with("\xEF\xBB\xBF") ? Utf8ToWindows1252(std::string_view(content).substr(3))
                                                           : std::move(content);
            state_ = ProfileFileState::Read;
        }
        volatile char* p = content.data();
        for (std::size_t i = 0; i < content.size(); ++i) p[i] = 0;
    }
    ::close(fd);
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, std::size_t bufferSize) const {
    if (state_ != ProfileFileState::Read) return Cut(defaultValue, bufferSize);
    const std::string_view wantedSection = TrimBlanks(section);
    const std::string_view wantedKey = TrimBlanks(key);
    if (wantedSection.empty()) return Cut(defaultValue, bufferSize);
    bool inSection = false;
    std::string_view rest = content_;
    while (!rest.empty()) {
        // A line ends at CR LF, LF or a lone CR, as Windows reads it.
        const auto end = rest.find_first_of("\r\n");
        std::string_view text = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
            rest.remove_prefix(end + (crlf ? 2 : 1));
        }
        text = TrimBlanks(text);
        if (text.empty()) continue;
        // A header's name runs to the last "]" of the line; a line with no "]" is no header. A ";"
        // line is no comment either: a key whose name starts with ";", which nobody asks for.
        const auto close = text.rfind(']');
        if (text.front() == '[' && close != std::string_view::npos) {
            const std::string_view name = text.substr(1, close - 1);
            // Only the first section of the name is read: a later one of the same name is not
            // searched, as Windows reads it.
            if (inSection) break;
            inSection = EqualNoCase(TrimBlanks(name), wantedSection);
            continue;
        }
        if (!inSection) continue;
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        if (!EqualNoCase(TrimBlanks(text.substr(0, eq)), wantedKey)) continue;
        std::string_view value = TrimBlanks(text.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return Cut(value, bufferSize);
    }
    return Cut(defaultValue, bufferSize);
}

}  // namespace platform

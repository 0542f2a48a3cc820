/*
 * Maps the three standard streams to descriptors and classifies each one as redirected, a plain
 * console (TERM is "dumb") or an escape-capable console. Writing converts UTF-16 to UTF-8, turning
 * surrogate pairs into one code point, and retries partial or interrupted writes until every byte
 * is out.
 */
#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Any value other than Input or Output falls through to stderr.
int Descriptor(StandardStream stream) {
    return stream == StandardStream::Input ? STDIN_FILENO
           : stream == StandardStream::Output ? STDOUT_FILENO
                                              : STDERR_FILENO;
}

// Worked example: U+00E9 becomes 0xC3 0xA9, because 0xE9>>6 is 3 and 0xE9&0x3F is 0x29.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

StreamKind OpenStandardStream(StandardStream stream) {
    if (!IsTerminal(stream)) return StreamKind::Redirected;
    const char* term = std::getenv("TERM");
    // An unset TERM counts as escape-capable.
    return term && std::strcmp(term, "dumb") == 0 ? StreamKind::Console : StreamKind::EscapeConsole;
}

// A terminal here takes UTF-8.
bool WriteConsoleCharacters(StandardStream stream, std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Worked example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and the low unit
        // is consumed. An unpaired surrogate is encoded on its own as three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendUtf8(bytes, cp);
    }
    const int fd = Descriptor(stream);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform

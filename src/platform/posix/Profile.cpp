// Our own small reader rather than inih: inih strips inline ";" comments and joins indented
// continuation lines, and both would change values that the original reader returns as written.
#include "platform/Profile.h"

#include <fstream>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Conversions.h"

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// INI names and values lose every kind of blank at their ends, not only spaces.
std::string_view TrimBlanks(std::string_view s) { return Trim(s, kBlanks); }

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

std::string Cut(std::string_view value, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    return std::string(value.substr(0, bufferSize - 1));
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Cut(defaultValue, bufferSize);

    const std::string_view wantedSection = TrimBlanks(section);
    const std::string_view wantedKey = TrimBlanks(key);
    bool inSection = false;
    // A file that cannot be read (a folder) reads as empty: its keys are missing.
    std::string content;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) content.append(chunk, static_cast<std::size_t>(in.gcount()));
    // A file that starts with the UTF-8 mark is read as UTF-8 and handed over in the ANSI code
    // page, as the system does.
    if (content.starts_with("\xEF\xBB\xBF")) content = Utf8ToWindows1252(std::string_view(content).substr(3));
    std::string_view rest = content;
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
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            std::string_view name = close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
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

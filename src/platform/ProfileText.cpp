#include "platform/ProfileText.h"

#include "platform/CodePage.h"
#include "platform/Conversions.h"

namespace platform {

namespace {

// Ctrl-Z too, the end-of-file mark of old editors.
constexpr std::string_view kBlanks = " \t\r\n\v\f\x1a";

// INI names and values lose every kind of blank at their ends, not only spaces.
std::string_view TrimBlanks(std::string_view s) { return Trim(s, kBlanks); }

// Names match as the system's reader matches them: letter by letter without regard to case, and
// nothing ignored. The user's comparison (CompareText) would pass over a NUL byte or a soft hyphen,
// and find a name that the system's reader does not.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || CharUpper(std::string(a)) == CharUpper(std::string(b)));
}

}  // namespace

std::string ProfileTextOf(std::string_view bytes, bool utf8MarkIsText) {
    // The system's profile functions keep a file in Unicode only when it was made so, and tell it
    // by the UTF-16LE mark alone (the WritePrivateProfileString reference on Unicode files); every
    // other file is ANSI to them, a UTF-8 mark included.
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
        std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte makes no unit
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        std::string text = Utf16ToAnsi(units);
        for (char16_t& unit : units) unit = 0;
        return text;
    }
    if (!utf8MarkIsText && bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToAnsi(bytes.substr(3));
    return std::string(bytes);
}

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    const std::string_view wantedSection = TrimBlanks(section);
    const std::string_view wantedKey = TrimBlanks(key);
    if (wantedSection.empty()) return std::nullopt;
    bool inSection = false;
    while (!text.empty()) {
        // A line ends at CR LF, LF or a lone CR, as Windows reads it.
        const auto end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        line = TrimBlanks(line);
        if (line.empty()) continue;
        // A header's name runs to the last "]" of the line; a line with no "]" is no header. A ";"
        // line is no comment either: a key whose name starts with ";", which nobody asks for.
        const auto close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            // Only the first section of the name is read: a later one of the same name is not
            // searched, as Windows reads it.
            if (inSection) break;
            inSection = EqualNoCase(TrimBlanks(line.substr(1, close - 1)), wantedSection);
            continue;
        }
        if (!inSection) continue;
        // A line without "=" is the key of its whole text, with no value: found first, it answers
        // for the key as a missing one does, and a later line of the key is not read.
        const auto eq = line.find('=');
        if (!EqualNoCase(TrimBlanks(line.substr(0, eq)), wantedKey)) continue;
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view value = TrimBlanks(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::string CutToBuffer(std::string_view value, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    return std::string(value.substr(0, bufferSize - 1));
}

void WipeText(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

}  // namespace platform
